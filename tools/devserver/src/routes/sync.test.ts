import { randomUUID } from 'node:crypto';
import { orderCommandToSyncOperation } from '@morvat/domain/contracts/order-operations';
import { SyncOperationDto, SyncPushResultItem, type SyncOperationInput } from '@morvat/domain/contracts/sync';
import { describe, expect, it } from 'vitest';
import {
  BRANCH, CASHIER, orderCommands, TestClient, twoProductSale, useLoopbackDevServer, WAITER,
} from '../testing.ts';

const server = useLoopbackDevServer();

// The outbox inputs of one offline sale, as the terminal queues them: the order's n + 2 commands
// and the cash payment.
function offlineSale(deviceId: string, shiftId: string, occurredAt = new Date().toISOString()) {
  const { lines, total } = twoProductSale();
  const orderId = randomUUID();
  const order = orderCommands(deviceId, lines, total, orderId).map((command) => {
    const converted = orderCommandToSyncOperation({ ...command, occurred_at: occurredAt });
    if (!converted.ok) throw new Error('online only');
    return converted.operation;
  });
  const payment: SyncOperationInput = {
    command_id: randomUUID(), command_type: 'payment.settle', schema_version: 1, aggregate_id: orderId, occurred_at: occurredAt,
    payload: { shift_id: shiftId, kind: 'final', order_ids: [orderId], tenders: [{ method: 'cash', amount_minor: total, tendered_minor: total }] },
  };
  return { order, payment, orderId, total };
}

async function till(staff = CASHIER) {
  const t = new TestClient(server);
  await t.openTerminal(staff);
  return t;
}

const push = (t: TestClient, operations: SyncOperationInput[]) =>
  t.call('POST', `/v1/branches/${BRANCH}/sync/push`, { device_id: t.deviceId, operations });

const lookup = (t: TestClient, commandId: string) =>
  t.call('GET', `/v1/branches/${BRANCH}/sync/operations/${commandId}?device_id=${t.deviceId}`);

describe('work pushed from the outbox', () => {
  it('applies an offline sale under the terminal’s grant once, dated by when it happened', async () => {
    // The grant and the shift are from that evening; the sale is stamped 21:30 UTC on 1 July,
    // which is 00:30 on 2 July in Cairo (summer time).
    await fetch(`${server.base}/__test/clock`, { method: 'POST', body: JSON.stringify({ shift_ms: Date.parse('2026-07-01T21:00:00.000Z') - Date.now() }) });
    const t = await till();
    const shiftId = await t.openShift();
    const { order, payment, orderId, total } = offlineSale(t.deviceId, shiftId, '2026-07-01T21:30:00.000Z');
    const ops = [...order, payment];
    await t.call('POST', '/__test/clock', { shift_ms: 0 });

    const first = await push(t, ops);
    expect(first.json.results.map((r: unknown) => SyncPushResultItem.parse(r))).toMatchObject(
      ops.map(() => ({ status: 'accepted', result_code: 'OK', replayed: false })),
    );
    const again = await push(t, ops);
    expect(again.json.results.every((r: { replayed: boolean }) => r.replayed)).toBe(true);

    const stored = server.dev.state.orders.get(orderId)!;
    expect(stored.order).toMatchObject({ status: 'completed', business_date: '2026-07-02', total_minor: total, created_at: '2026-07-01T21:30:00.000Z' });
    expect(stored.actor_user_id).toBe(CASHIER.user_id);
    const state = (await t.call('GET', '/__test/state')).json;
    expect(state.pushes.map((p: { command_types: string[] }) => p.command_types.length)).toEqual([5, 5]);
    const applied = state.commands.filter((c: { via: string; outcome: string }) => c.via === 'sync' && c.outcome === 'applied');
    expect(applied.map((c: { command_id: string }) => c.command_id)).toEqual(ops.map((o) => o.command_id));
    expect(state.settlements).toHaveLength(1);
    expect(state.receipts[0]).toMatchObject({ receipt_number: 1, business_date: '2026-07-02' });
    expect(SyncOperationDto.parse((await lookup(t, payment.command_id)).json.operation)).toMatchObject({
      status: 'accepted', actor_user_id: CASHIER.user_id,
    });
  });

  it('refuses work that no grant of this terminal allows', async () => {
    const cases: { name: string; staff: typeof CASHIER; ttlMs?: number; skewMs?: number; want: string[] }[] = [
      { name: 'a waiter’s grant takes orders but no cash', staff: WAITER, want: ['OK', 'OK', 'OK', 'OK', 'FORBIDDEN'] },
      { name: 'work stamped before any grant', staff: CASHIER, skewMs: -60 * 60 * 1000, want: Array(5).fill('OFFLINE_GRANT_INVALID') },
      { name: 'work stamped after the grant ran out', staff: CASHIER, ttlMs: 1000, skewMs: 60 * 1000, want: Array(5).fill('OFFLINE_GRANT_EXPIRED') },
    ];
    for (const c of cases) {
      await fetch(`${server.base}/__test/reset`, { method: 'POST' });
      const t = new TestClient(server);
      await t.register();
      await t.unlock(CASHIER);
      const shiftId = await t.openShift();
      if (c.ttlMs !== undefined) await t.call('POST', '/__test/grants', { ttl_ms: c.ttlMs });
      await t.unlock(c.staff);
      await t.call('POST', `/v1/devices/${t.deviceId}/offline-grant`, {});
      const at = new Date(Date.now() + (c.skewMs ?? 0)).toISOString();
      const { order, payment } = offlineSale(t.deviceId, shiftId, at);
      const results = (await push(t, [...order, payment])).json.results;
      expect(results.map((r: { result_code: string }) => r.result_code), c.name).toEqual(c.want);
      expect(results.filter((r: { status: string }) => r.status !== 'accepted').every((r: { status: string }) => r.status === 'rejected'), c.name).toBe(true);
    }
  });

  it('turns a command the order has moved past into a conflict that holds the shift until the owner resolves it', async () => {
    const t = await till();
    const shiftId = await t.openShift();
    const { order } = offlineSale(t.deviceId, shiftId);
    // The draft and its first line were applied online under other ids: pushed, they no longer fit.
    await push(t, order.slice(0, 2));
    const replayedUnderNewIds = order.slice(0, 2).map((op) => ({ ...op, command_id: randomUUID() }));
    const results = (await push(t, replayedUnderNewIds)).json.results;
    expect(results.map((r: { status: string; result_code: string }) => [r.status, r.result_code])).toEqual([
      ['conflict', 'VERSION_CONFLICT'], ['conflict', 'VERSION_CONFLICT'],
    ]);

    const close = () => t.call('POST', `/v1/shifts/${shiftId}/close`, { command_id: randomUUID(), expected_version: 1, counted_minor: 50_000 });
    expect((await close()).json.error.code).toBe('SHIFT_SYNC_PENDING');
    for (const op of replayedUnderNewIds) {
      const resolved = await t.call('POST', '/__test/sync/resolve', { device_id: t.deviceId, command_id: op.command_id, resolution: 'discarded' });
      expect(resolved.json.operation).toMatchObject({ resolution: 'discarded' });
    }
    expect((await lookup(t, replayedUnderNewIds[0]!.command_id)).json.operation.resolution).toBe('discarded');
    expect((await close()).json.shift.status).toBe('closed');
  });

  it('refuses a push for another terminal than the session’s, a revoked one, and bodies that break the contract', async () => {
    const t = await till();
    const other = new TestClient(server);
    await other.register('secondary');
    const foreign = await t.call('POST', `/v1/branches/${BRANCH}/sync/push`, { device_id: other.deviceId, operations: [offlineSale(other.deviceId, randomUUID()).order[0]] });
    expect(foreign.json.error.code).toBe('FORBIDDEN');
    expect((await push(t, [])).json.error.code).toBe('VALIDATION_FAILED');
    const shiftOp = { command_id: randomUUID(), command_type: 'shift.open', occurred_at: new Date().toISOString(), payload: {} };
    expect((await push(t, [shiftOp as SyncOperationInput])).json.results[0]).toMatchObject({ status: 'rejected', result_code: 'VALIDATION_FAILED' });
    server.dev.state.devices.get(t.deviceId)!.status = 'revoked';
    expect((await push(t, [offlineSale(t.deviceId, randomUUID()).order[0]!])).json.error.code).toBe('DEVICE_REVOKED');
    expect((await lookup(t, randomUUID())).status).toBe(404);
  });
});
