// A test double of the back end's synchronisation paths: it applies each command id
// once, answers replays with the stored outcome, and can fail a push in the ways a real
// network does (unreachable, answer lost after applying, refused locally, hanging).

import type { SyncOperationDto, SyncOperationInput, SyncPushResultItem, SyncResolution } from '@morvat/domain/contracts/sync';
import { PushRefused, type SyncTransport } from './sync-worker.ts';

/** An in-memory back end that applies each command id once, as the real one does. */
export class FakeSyncBackEnd implements SyncTransport {
  readonly operations = new Map<string, SyncOperationDto>();
  readonly pushes: string[][] = [];
  readonly lookups: string[] = [];
  /** Applied counts per command id: a replay must not apply again. */
  readonly applied = new Map<string, number>();
  nextPush: 'ok' | 'unreachable' | 'apply-then-drop' | 'refuse' | 'hang' = 'ok';
  lookupFails = false;
  refuse = new Map<string, 'rejected' | 'conflict'>();
  hung: Array<() => void> = [];

  async push(_branch: string, _device: string, operations: SyncOperationInput[]): Promise<SyncPushResultItem[]> {
    this.pushes.push(operations.map((op) => op.command_id));
    const mode = this.nextPush;
    this.nextPush = 'ok';
    if (mode === 'unreachable') throw new Error('network unavailable');
    if (mode === 'refuse') throw new PushRefused('BODY_TOO_LARGE', 'body of 70000 bytes exceeds the limit of 65536 bytes');
    if (mode === 'hang') await new Promise<void>((resolve) => this.hung.push(resolve));
    const results = operations.map((op) => this.apply(op));
    if (mode === 'apply-then-drop') throw new Error('network unavailable');
    return results;
  }

  async lookupOperation(_branch: string, commandId: string): Promise<SyncOperationDto | null> {
    this.lookups.push(commandId);
    if (this.lookupFails) throw new Error('network unavailable');
    return this.operations.get(commandId) ?? null;
  }

  resolve(commandId: string, resolution: SyncResolution): void {
    const op = this.operations.get(commandId);
    if (op) op.resolution = resolution;
  }

  private apply(op: SyncOperationInput): SyncPushResultItem {
    const known = this.operations.get(op.command_id);
    if (known) return { command_id: op.command_id, status: known.status, result_code: known.result_code, replayed: true, response_body: null };
    const status = this.refuse.get(op.command_id) ?? 'accepted';
    const result_code = status === 'accepted' ? 'OK' : 'PRICE_CHANGED';
    this.operations.set(op.command_id, {
      id: `op-${this.operations.size + 1}`,
      branch_id: 'branch-1',
      device_id: 'device-1',
      command_id: op.command_id,
      command_type: op.command_type,
      schema_version: op.schema_version,
      actor_user_id: 'user-1',
      aggregate_id: op.aggregate_id ?? null,
      occurred_at: op.occurred_at,
      received_at: new Date(0).toISOString(),
      status,
      result_code,
      response_body: {},
      resolution: null,
      resolved_at: null,
      resolved_by: null,
    });
    this.applied.set(op.command_id, (this.applied.get(op.command_id) ?? 0) + 1);
    return { command_id: op.command_id, status, result_code, replayed: false, response_body: {} };
  }
}
