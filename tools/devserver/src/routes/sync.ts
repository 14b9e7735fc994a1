// The outbox's way in: pushes of queued operations and the lookup of one operation.
import { randomUUID } from 'node:crypto';
import { fail, ok, type Route } from '../http.ts';
import type { DevState, SyncOperationRecord } from '../state.ts';
import { invalid, isUuid, object, uuid } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

export const SYNC_COMMAND_TYPES = [
  'order.create_draft', 'order.add_line', 'order.update_quantity', 'order.remove_draft_line', 'order.confirm',
  'order.add_batch', 'payment.settle', 'shift.open', 'shift.cash_movement', 'shift.close',
] as const;

export function syncRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/sync/push',
      handler: ({ params, body, now, userId }) => {
        requireBranch(state, params.branchId ?? '');
        const o = object(body);
        const deviceId = uuid(o, 'device_id');
        const device = state.devices.get(deviceId);
        if (!device) fail(404, 'NOT_FOUND', 'device not found');
        if (device?.status === 'revoked') fail(403, 'DEVICE_REVOKED', 'device revoked');
        const ops = o.operations;
        if (!Array.isArray(ops) || ops.length < 1 || ops.length > 100) return invalid('operations', 'Must hold 1 to 100 operations');
        const results = ops.map((raw, i) => {
          const op = object(raw);
          const path = `operations.${i}`;
          const commandId = typeof op.command_id === 'string' && isUuid(op.command_id) ? op.command_id : invalid(`${path}.command_id`, 'Invalid uuid');
          const type = op.command_type;
          if (typeof type !== 'string' || !(SYNC_COMMAND_TYPES as readonly string[]).includes(type)) invalid(`${path}.command_type`, 'Unknown command type');
          if (typeof op.payload !== 'object' || op.payload === null || Array.isArray(op.payload)) invalid(`${path}.payload`, 'Expected an object');
          const key = `${deviceId}:${commandId.toLowerCase()}`;
          const held = state.operations.get(key);
          if (held) return { command_id: commandId, status: held.status, result_code: held.result_code, replayed: true, response_body: held.response_body };
          const record: SyncOperationRecord = {
            id: randomUUID(), branch_id: state.seed.branch.id, device_id: deviceId, command_id: commandId,
            command_type: type as string, schema_version: typeof op.schema_version === 'number' ? op.schema_version : 1,
            actor_user_id: userId ?? '', aggregate_id: typeof op.aggregate_id === 'string' ? op.aggregate_id : null,
            occurred_at: typeof op.occurred_at === 'string' ? op.occurred_at : now().toISOString(),
            received_at: now().toISOString(), status: 'accepted', result_code: 'OK', response_body: {},
            resolution: null, resolved_at: null, resolved_by: null,
          };
          state.operations.set(key, record);
          return { command_id: commandId, status: record.status, result_code: record.result_code, replayed: false, response_body: record.response_body };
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
