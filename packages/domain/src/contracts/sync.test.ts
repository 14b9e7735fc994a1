import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { orderCommandFromSyncOperation, orderCommandToSyncOperation } from './order-operations.ts';
import { OrderCommandEnvelope } from './orders.ts';
import { SYNC_COMMAND_TYPES, SyncOperationInputSchema, SyncPushCommand } from './sync.ts';

const operation = (extra: object = {}) => ({
  command_id: id(1),
  command_type: 'order.confirm',
  aggregate_id: id(3),
  occurred_at: '2026-03-01T10:00:00.000Z',
  payload: { expected_version: 2, expected_total_minor: 5000 },
  ...extra,
});

const command = (type: string, payload: object, expected_version = 1) =>
  parsed(OrderCommandEnvelope, {
    command_id: id(1),
    branch_id: id(2),
    device_id: id(9),
    occurred_at: '2026-03-01T10:00:00.000Z',
    aggregate_id: id(3),
    type,
    expected_version,
    payload,
  });

describe('the outbox operations', () => {
  it('lists six order commands, the settlement and three shift commands', () => {
    expect(SYNC_COMMAND_TYPES).toEqual([
      'order.create_draft',
      'order.add_line',
      'order.update_quantity',
      'order.remove_draft_line',
      'order.confirm',
      'order.add_batch',
      'payment.settle',
      'shift.open',
      'shift.cash_movement',
      'shift.close',
    ]);
  });

  it.each(['order.cancel', 'order.cancel_line'])('refuses %s, which may carry a manager PIN', (type) => {
    expect(refusals(SyncOperationInputSchema, operation({ command_type: type })).map((r) => r.path)).toEqual(['command_type']);
    const cancel = command(type, { line_id: id(5), reason: 'late', manager_override: { staff_id: id(4), pin: '9731' } });
    expect(orderCommandToSyncOperation(cancel)).toEqual({ ok: false, reason: 'online_only' });
  });

  it('reads an absent schema version as 1 and refuses a payload that is not an object', () => {
    expect(parsed(SyncOperationInputSchema, operation()).schema_version).toBe(1);
    for (const payload of [[], 'x', null]) {
      expect(refusals(SyncOperationInputSchema, operation({ payload })).map((r) => r.path)).toEqual(['payload']);
    }
  });

  it.each([0, 101])('refuses a push of %i operations', (count) => {
    const operations = Array.from({ length: count }, (_, i) => operation({ command_id: id(i + 1) }));
    expect(refusals(SyncPushCommand, { device_id: id(9), operations }).map((r) => r.path)).toEqual(['operations']);
  });
});

describe('order commands through the outbox', () => {
  it('moves the expected version into the payload, except for a new order', () => {
    const draft = orderCommandToSyncOperation(command('order.create_draft', { service_mode: 'dine_in', table_session_id: id(6) }, 0));
    expect(draft).toEqual({
      ok: true,
      operation: {
        command_id: id(1),
        command_type: 'order.create_draft',
        schema_version: 1,
        aggregate_id: id(3),
        occurred_at: '2026-03-01T10:00:00.000Z',
        payload: { service_mode: 'dine_in', table_session_id: id(6), is_test: false },
      },
    });
    const confirm = orderCommandToSyncOperation(command('order.confirm', { expected_total_minor: 5000 }, 4));
    expect(confirm.ok && confirm.operation.payload).toEqual({ expected_total_minor: 5000, expected_version: 4 });
  });

  it('turns a pushed operation back into the same validated command', () => {
    for (const original of [
      command('order.create_draft', { service_mode: 'takeaway' }, 0),
      command('order.add_line', { product_id: id(10), variant_id: id(11), quantity: 2, note: 'hot' }, 1),
      command('order.confirm', { expected_total_minor: 5000 }, 2),
    ]) {
      const sent = orderCommandToSyncOperation(original);
      if (!sent.ok) throw new Error('queued');
      const back = orderCommandFromSyncOperation(parsed(SyncOperationInputSchema, sent.operation), { branch_id: id(2), device_id: id(9) });
      expect(back?.success && back.data).toEqual(original);
    }
  });

  it('validates a pushed order operation like an online command', () => {
    const pushed = parsed(SyncOperationInputSchema, operation({ command_type: 'order.add_line', payload: { expected_version: 1, quantity: 0 } }));
    const result = orderCommandFromSyncOperation(pushed, { branch_id: id(2), device_id: null });
    expect(result?.success).toBe(false);
    expect(orderCommandFromSyncOperation(parsed(SyncOperationInputSchema, operation({ command_type: 'shift.open' })), { branch_id: id(2), device_id: null })).toBeNull();
  });
});
