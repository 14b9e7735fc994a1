// The outbox's way in: pushes of work done offline, and the lookup of one operation.
//
// A pushed order command or cash payment is applied by the same code as its online twin, as the
// staff member of the offline grant that this back end issued to the pushing terminal and that
// covers the moment the work was done (grantCovering), and only when that grant carries the
// command's permission. Each command id is applied once per terminal: a push again answers the
// first outcome with `replayed`. The records of online commands are not consulted here.
import { randomUUID } from 'node:crypto';
import { orderCommandFromSyncOperation } from '@morvat/domain/contracts/order-operations';
import { SettleOrdersCommand } from '@morvat/domain/contracts/payments';
import { isOfflineOrderCommandType, SyncPushCommand, type SyncOperationInput } from '@morvat/domain/contracts/sync';
import type { Actor } from '../access.ts';
import { grantCovering } from '../grants.ts';
import { ApiFailure, fail, ok, type Route } from '../http.ts';
import { applyOrderCommand, ORDER_PERMISSION, syncStatusOf } from '../orders.ts';
import { settleOrders } from '../settle.ts';
import type { DeviceRecord, DevState, SyncOperationRecord } from '../state.ts';
import { parseWith } from '../validate.ts';
import { sessionOf } from './staff.ts';
import { requireBranch } from './tenancy.ts';

type Outcome = Pick<SyncOperationRecord, 'status' | 'result_code' | 'actor_user_id' | 'response_body'>;

const refused = (status: 'rejected' | 'conflict', code: string, message: string, actor = ''): Outcome => ({
  status, result_code: code, actor_user_id: actor, response_body: { error: { code, message } },
});

function permissionFor(type: string): string | null {
  if (type === 'payment.settle') return 'payment.collect';
  return isOfflineOrderCommandType(type) ? ORDER_PERMISSION[type] : null;
}

function judge(state: DevState, device: DeviceRecord, op: SyncOperationInput): Outcome {
  const permission = permissionFor(op.command_type);
  if (!permission) return refused('rejected', 'VALIDATION_FAILED', `${op.command_type} is not taken offline`);
  const check = grantCovering(state, device.id, op.occurred_at, permission);
  if (!check.ok) return refused('rejected', check.code, 'no offline grant of this terminal allows this work');
  const { grant } = check;
  const actor: Actor = { userId: grant.user_id, staffId: grant.staff_id, permissions: new Set(grant.permissions) };
  const ctx = { actor, deviceId: device.id, at: new Date(op.occurred_at) };
  try {
    if (op.command_type === 'payment.settle') {
      const command = parseWith(SettleOrdersCommand, {
        ...op.payload, command_id: op.command_id, device_id: device.id, occurred_at: op.occurred_at,
      });
      const { settlement } = settleOrders(state, command, ctx);
      return { status: 'accepted', result_code: 'OK', actor_user_id: actor.userId, response_body: { settlement } };
    }
    const parsed = orderCommandFromSyncOperation(op, { branch_id: device.branch_id, device_id: device.id });
    if (!parsed?.success) return refused('rejected', 'VALIDATION_FAILED', 'not a valid order command', actor.userId);
    const order = applyOrderCommand(state, parsed.data, ctx);
    return { status: 'accepted', result_code: 'OK', actor_user_id: actor.userId, response_body: { order } };
  } catch (e) {
    if (e instanceof ApiFailure) return refused(syncStatusOf(e), e.code, e.message, actor.userId);
    throw e;
  }
}

function applyOperation(state: DevState, device: DeviceRecord, op: SyncOperationInput) {
  const key = `${device.id}:${op.command_id.toLowerCase()}`;
  const log = (outcome: 'applied' | 'replayed' | 'refused', code: string) =>
    state.logArrival({
      via: 'sync', command_id: op.command_id, command_type: op.command_type, aggregate_id: op.aggregate_id ?? null,
      device_id: device.id, outcome, code,
    });
  const held = state.operations.get(key);
  if (held) {
    log('replayed', held.result_code);
    return { command_id: op.command_id, status: held.status, result_code: held.result_code, replayed: true, response_body: held.response_body };
  }
  const outcome = judge(state, device, op);
  const record: SyncOperationRecord = {
    id: randomUUID(), branch_id: device.branch_id, device_id: device.id, command_id: op.command_id,
    command_type: op.command_type, schema_version: op.schema_version, aggregate_id: op.aggregate_id ?? null,
    occurred_at: op.occurred_at, received_at: state.now().toISOString(), resolution: null, resolved_at: null,
    resolved_by: null, ...outcome,
  };
  state.operations.set(key, record);
  log(outcome.status === 'accepted' ? 'applied' : 'refused', outcome.result_code);
  return { command_id: op.command_id, status: record.status, result_code: record.result_code, replayed: false, response_body: record.response_body };
}

export function syncRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/sync/push',
      handler: (ctx) => {
        requireBranch(state, ctx.params.branchId ?? '');
        const push = parseWith(SyncPushCommand, ctx.body);
        const device = state.devices.get(push.device_id.toLowerCase());
        if (!device) return fail(404, 'NOT_FOUND', 'device not found');
        if (device.status === 'revoked') fail(403, 'DEVICE_REVOKED', 'device revoked');
        const pos = sessionOf(ctx).pos;
        if (pos && pos.deviceId !== device.id) fail(403, 'FORBIDDEN', 'this session belongs to another terminal');
        state.pushes.push({
          device_id: device.id,
          command_ids: push.operations.map((op) => op.command_id),
          command_types: push.operations.map((op) => op.command_type),
        });
        return ok({ results: push.operations.map((op) => applyOperation(state, device, op)) });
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
