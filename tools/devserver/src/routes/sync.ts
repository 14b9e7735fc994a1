// The outbox's way in: pushes of queued operations and the lookup of one operation.
import { randomUUID } from 'node:crypto';
import { fail, ok, type Route } from '../http.ts';
import type { DevState, SyncOperationRecord } from '../state.ts';
import { SyncPushCommand } from '@morvat/domain/contracts/sync';
import { parseWith } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

export function syncRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/sync/push',
      handler: ({ params, body, now, userId }) => {
        requireBranch(state, params.branchId ?? '');
        const push = parseWith(SyncPushCommand, body);
        const deviceId = push.device_id.toLowerCase();
        const device = state.devices.get(deviceId);
        if (!device) fail(404, 'NOT_FOUND', 'device not found');
        if (device?.status === 'revoked') fail(403, 'DEVICE_REVOKED', 'device revoked');
        const results = push.operations.map((op) => {
          const key = `${deviceId}:${op.command_id.toLowerCase()}`;
          const held = state.operations.get(key);
          if (held) return { command_id: op.command_id, status: held.status, result_code: held.result_code, replayed: true, response_body: held.response_body };
          const record: SyncOperationRecord = {
            id: randomUUID(), branch_id: state.seed.branch.id, device_id: deviceId, command_id: op.command_id,
            command_type: op.command_type, schema_version: op.schema_version, actor_user_id: userId ?? '',
            aggregate_id: op.aggregate_id ?? null, occurred_at: op.occurred_at, received_at: now().toISOString(),
            status: 'accepted', result_code: 'OK', response_body: {}, resolution: null, resolved_at: null, resolved_by: null,
          };
          state.operations.set(key, record);
          return { command_id: op.command_id, status: record.status, result_code: record.result_code, replayed: false, response_body: record.response_body };
        });
        return ok({ results });
      },
    },
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/sync/operations/:commandId',
      handler: ({ params, query }) => {
        requireBranch(state, params.branchId ?? '');
        const deviceId = (query.get('device_id') ?? '').toLowerCase();
        const record = state.operations.get(`${deviceId}:${(params.commandId ?? '').toLowerCase()}`);
        if (!record) return fail(404, 'NOT_FOUND', 'operation not found');
        return ok({ operation: record });
      },
    },
  ];
}
