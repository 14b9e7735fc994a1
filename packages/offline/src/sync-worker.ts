// Drains the outbox of one branch and device into the back end.
//
// Contract of the queue (what callers may rely on):
// - One flush of a worker at a time; a second call during a flush returns zeros at once.
//   Across tabs the same holds through a Web Lock per branch: a tab that finds another tab
//   flushing returns zeros, so no tab's lookup can reset an item another tab has just claimed.
// - A command is never pushed twice at once: the store's atomic claim marks a batch
//   "syncing" with the claim time, and a claim of the branch takes nothing while any
//   item of it is "syncing" or "unknown". Other tabs leave a claim younger than the
//   lease alone.
// - A push whose answer was lost leaves its batch "unknown"; the next flush settles each
//   such item by lookup (known: the back end's outcome; unknown: pending again) before
//   anything else is pushed, so nothing is applied twice and nothing overtakes it.
// - Outcomes are written with markOutboxFromServer; refusals later gain the owner's
//   resolution, mirrored best effort.

import { claimIsFresh, type OfflineStore, type OutboxItem } from './offline-store.ts';
import type { SyncOperationDto, SyncOperationInput, SyncPushResultItem } from '@morvat/domain/contracts/sync';

/** Commands per push; the back end accepts at most 100. */
export const MAX_PUSH_OPERATIONS = 50;
/** Wire bytes (+1 per command) of one claimed batch; the back end accepts 64 KiB a body. */
export const MAX_PUSH_BYTES = 48 * 1024;
/** Age after which a "syncing" claim belongs to a push that died; longer than the 20 s request time-out. */
export const CLAIM_LEASE_MS = 60_000;

export interface SyncTransport {
  /**
   * Pushes the operations; resolves with one result per operation the back end settled.
   * Rejects when the back end cannot be reached or refuses the request as a whole, and
   * with `PushRefused` when the request was refused before anything was sent.
   */
  push(branchId: string, deviceId: string, operations: SyncOperationInput[]): Promise<SyncPushResultItem[]>;
  /** The back end's record of the command, or null when it never received it. */
  lookupOperation(branchId: string, commandId: string, deviceId: string): Promise<SyncOperationDto | null>;
}

/**
 * A push that was refused before it left the device (the request breaks a local rule,
 * such as the body limit of the proxy). Nothing was sent, so the outcome is certain, and
 * pushing the same command again would be refused again.
 */
export class PushRefused extends Error {
  override readonly name = 'PushRefused';
  constructor(
    readonly resultCode: string,
    message: string,
  ) {
    super(message);
  }
}

/** The part of the Web Locks API the worker uses (navigator.locks). */
export interface FlushLocks {
  request<T>(name: string, options: { ifAvailable: true }, callback: (lock: unknown) => Promise<T>): Promise<T>;
}

export interface SyncWorkerOptions {
  now?: () => number;
  leaseMs?: number;
  /** Defaults to navigator.locks where the page has it; without it only this worker is guarded. */
  locks?: FlushLocks | null;
}

export interface FlushResult {
  synced: number;
  failed: number;
}

function toOperation(item: OutboxItem): SyncOperationInput {
  return {
    command_id: item.command_id,
    command_type: item.command_type,
    schema_version: item.schema_version,
    aggregate_id: item.aggregate_id,
    occurred_at: item.occurred_at,
    payload: item.payload,
  };
}

function failureMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return 'Network error';
}

export class SyncWorker {
  private readonly now: () => number;
  private readonly leaseMs: number;
  private readonly locks: FlushLocks | null;
  private flushing = false;

  constructor(
    private readonly store: OfflineStore,
    private readonly transport: SyncTransport,
    options: SyncWorkerOptions = {},
  ) {
    this.now = options.now ?? (() => Date.now());
    this.leaseMs = options.leaseMs ?? CLAIM_LEASE_MS;
    this.locks =
      options.locks !== undefined
        ? options.locks
        : ((globalThis.navigator as { locks?: FlushLocks } | undefined)?.locks ?? null);
  }

  async flush(branchId: string, deviceId: string): Promise<FlushResult> {
    if (this.flushing) return { synced: 0, failed: 0 };
    if (!this.locks) return this.flushHere(branchId, deviceId);
    return this.locks.request(`morvat-outbox-flush:${branchId}`, { ifAvailable: true }, (lock) =>
      lock ? this.flushHere(branchId, deviceId) : Promise.resolve({ synced: 0, failed: 0 }),
    );
  }

  private async flushHere(branchId: string, deviceId: string): Promise<FlushResult> {
    if (this.flushing) return { synced: 0, failed: 0 };
    this.flushing = true;
    try {
      // The counts say whether a step has anything to do: the outbox keeps every command it held,
      // so reading it whole at every flush would cost more with every sale of the device's life.
      // (A resolution is only ever set on a refused item: unknown and syncing ones have none.)
      const before = await this.store.countOutbox(branchId);
      if ((before.unknown || before.syncing) && !(await this.recover(branchId, deviceId))) return { synced: 0, failed: 1 };
      const result = await this.push(branchId, deviceId);
      const after = await this.store.countOutbox(branchId);
      if (after.rejected || after.conflict) await this.mirrorResolutions(branchId, deviceId);
      return result;
    } finally {
      this.flushing = false;
    }
  }

  /** Settles lost answers and dead claims; false when the back end could not be asked. */
  private async recover(branchId: string, deviceId: string): Promise<boolean> {
    const items = await this.store.listOutbox(branchId);
    for (const item of items) {
      if (item.status !== 'unknown' && item.status !== 'syncing') continue;
      if (claimIsFresh(item, this.now(), this.leaseMs)) continue;
      try {
        const operation = await this.transport.lookupOperation(branchId, item.command_id, deviceId);
        if (operation) {
          await this.store.markOutboxFromServer(item.command_id, operation.status, operation.result_code);
        } else {
          await this.store.updateOutboxItem(item.command_id, { status: 'pending' });
        }
      } catch {
        return false;
      }
    }
    return true;
  }

  private async push(branchId: string, deviceId: string): Promise<FlushResult> {
    let synced = 0;
    let failed = 0;
    for (;;) {
      const batch = await this.store.claimPending(branchId, {
        maxItems: MAX_PUSH_OPERATIONS,
        maxBytes: MAX_PUSH_BYTES,
        now: this.now(),
      });
      if (batch.length === 0) return { synced, failed };
      try {
        const results = await this.transport.push(branchId, deviceId, batch.map(toOperation));
        for (const result of results) {
          await this.store.markOutboxFromServer(result.command_id, result.status, result.result_code);
          if (result.status === 'accepted') synced += 1;
          else failed += 1;
        }
      } catch (error) {
        const [only] = batch;
        if (only && batch.length === 1 && error instanceof PushRefused) {
          // A lookup would only answer "never received" and the retry would be refused
          // again, for ever: the refusal is the command's final outcome.
          await this.store.updateOutboxItem(only.command_id, {
            status: 'rejected',
            result_code: error.resultCode,
            last_error: error.message,
          });
          failed += 1;
          continue;
        }
        const message = failureMessage(error);
        for (const item of batch) {
          await this.store.updateOutboxItem(item.command_id, { status: 'unknown', last_error: message });
        }
        return { synced, failed: failed + batch.length };
      }
    }
  }

  private async mirrorResolutions(branchId: string, deviceId: string): Promise<void> {
    const items = await this.store.listOutbox(branchId);
    for (const item of items) {
      if (item.status !== 'rejected' && item.status !== 'conflict') continue;
      if (item.resolution != null) continue;
      try {
        const operation = await this.transport.lookupOperation(branchId, item.command_id, deviceId);
        if (operation?.resolution) {
          await this.store.updateOutboxItem(item.command_id, { resolution: operation.resolution });
        }
      } catch {
        return; // best effort: the next flush tries again
      }
    }
  }
}

export type CloseShiftBlock = 'blocking_items' | 'ack_required';

/** Whether the outbox still holds the shift open. A refusal the owner decided on no longer does. */
export function canCloseShiftWithOutbox(
  items: readonly OutboxItem[],
  acknowledgedPending: boolean,
): { allowed: boolean; reason: CloseShiftBlock | null } {
  const blocking = items.some(
    (item) =>
      item.resolution == null &&
      (item.status === 'syncing' || item.status === 'unknown' || item.status === 'rejected' || item.status === 'conflict'),
  );
  if (blocking) return { allowed: false, reason: 'blocking_items' };
  if (!acknowledgedPending && items.some((item) => item.status === 'pending')) {
    return { allowed: false, reason: 'ack_required' };
  }
  return { allowed: true, reason: null };
}
