import { randomUUID } from 'node:crypto';
import { OrderDto } from '@morvat/domain/contracts/orders';
import { ReceiptDto, SettlementDto } from '@morvat/domain/contracts/payments';
import { ShiftDto } from '@morvat/domain/contracts/shifts';
import { describe, expect, it } from 'vitest';
import {
  BRANCH, CASHIER, MANAGER, orderCommands, product, TestClient, twoProductSale, useLoopbackDevServer, WAITER,
} from '../testing.ts';

const server = useLoopbackDevServer();

async function cashierTill(staff = CASHIER) {
  const t = new TestClient(server);
  await t.openTerminal(staff);
  return t;
}

async function sendAll(t: TestClient, commands: unknown[]) {
  let last = null;
  for (const command of commands) last = await t.call('POST', '/v1/orders/commands', command);
  return last!;
}

const settle = (t: TestClient, shiftId: string, orderIds: string[], amount: number, extra: Record<string, unknown> = {}) =>
  t.call('POST', `/v1/branches/${BRANCH}/settlements`, {
    command_id: randomUUID(), shift_id: shiftId, device_id: t.deviceId, kind: 'final', order_ids: orderIds,
    tenders: [{ method: 'cash', amount_minor: amount, tendered_minor: amount }], ...extra,
  });

describe('a sale online', () => {
  it('confirms an order priced by the back end, settles it in cash and issues receipt #1', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift(50_000);
    const { lines, total } = twoProductSale();
    const commands = orderCommands(t.deviceId, lines, total);
    const confirmed = await sendAll(t, commands);
    expect(confirmed.status).toBe(200);
    const order = OrderDto.parse(confirmed.json.order);
    expect(order).toMatchObject({ status: 'confirmed', order_number: 1, version: 4, total_minor: total, source: 'pos' });
    expect(order.lines.map((l) => [l.product_name, l.quantity, l.line_total_minor, l.note])).toEqual([
      ['إسبريسو', 2, 9000, null],
      ['كابتشينو', 1, 6000, 'سخن أوي'],
    ]);
    expect(order.lines[1]!.modifiers.map((m) => m.option_name)).toEqual(['سكر خفيف']);

    const paid = await settle(t, shiftId, [order.id], total, {
      tenders: [{ method: 'cash', amount_minor: total, tendered_minor: 20_000 }],
    });
    expect(paid.status).toBe(201);
    const settlement = SettlementDto.parse(paid.json.settlement);
    expect(settlement.payments[0]).toMatchObject({ method: 'cash', tendered_minor: 20_000, change_minor: 5_000 });
    expect(settlement.allocations).toMatchObject([{ order_id: order.id, amount_minor: total }]);

    const receipt = ReceiptDto.parse((await t.call('GET', `/v1/settlements/${settlement.id}/receipt`)).json.receipt);
    expect(receipt).toMatchObject({ receipt_number: 1, settlement_id: settlement.id });
    expect(receipt.content).toMatchObject({ total_minor: total, payments: [{ method: 'cash', change_minor: 5_000 }] });
    expect((await t.call('GET', `/v1/orders/${order.id}`)).json.order.status).toBe('completed');
    expect((await t.call('GET', `/v1/orders/${order.id}/settlements`)).json.settlements.map((s: { id: string }) => s.id)).toEqual([settlement.id]);
    const shift = ShiftDto.parse((await t.call('GET', `/v1/branches/${BRANCH}/shifts`)).json.shifts[0]);
    expect(shift.summary).toMatchObject({ cash_sales_minor: total, expected_minor: 50_000 + total });

    const attempt = { command_id: randomUUID(), receipt_id: receipt.id, device_id: t.deviceId, outcome: 'printed' };
    expect((await t.call('POST', `/v1/receipts/${receipt.id}/print-attempts`, attempt)).status).toBe(201);
    expect((await t.call('POST', `/v1/receipts/${receipt.id}/print-attempts`, attempt)).status).toBe(201);
    expect(server.dev.state.printAttempts).toHaveLength(1);

    const state = (await t.call('GET', '/__test/state')).json;
    expect(state.orders).toHaveLength(1);
    expect(state.settlements).toHaveLength(1);
    expect(state.receipts).toHaveLength(1);
    expect(state.commands.map((c: { command_type: string; outcome: string }) => `${c.command_type} ${c.outcome}`)).toEqual([
      'shift.open applied', 'order.create_draft applied', 'order.add_line applied', 'order.add_line applied',
      'order.confirm applied', 'payment.settle applied',
    ]);
  });

  it('holds every receipt while the test hook says so, then issues them', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift();
    const { lines, total } = twoProductSale();
    const order = OrderDto.parse((await sendAll(t, orderCommands(t.deviceId, lines, total))).json.order);
    const settlement = SettlementDto.parse((await settle(t, shiftId, [order.id], total)).json.settlement);
    expect((await t.call('POST', '/__test/receipts', { held: true })).status).toBe(204);
    expect((await t.call('GET', `/v1/settlements/${settlement.id}/receipt`)).status).toBe(404);
    await t.call('POST', '/__test/receipts', { held: false });
    expect((await t.call('GET', `/v1/settlements/${settlement.id}/receipt`)).status).toBe(200);
  });

  it('replays a command sent again with the same id, and refuses the id with another body', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift();
    const { lines, total } = twoProductSale();
    const commands = orderCommands(t.deviceId, lines, total);
    const first = await sendAll(t, commands);
    const again = await sendAll(t, commands);
    expect(again.json.order).toEqual(first.json.order);
    expect(server.dev.state.orders.size).toBe(1);
    const edited = await t.call('POST', '/v1/orders/commands', { ...commands[1], payload: { ...lines[0], option_ids: [], quantity: 3 } });
    expect(edited.json.error.code).toBe('IDEMPOTENCY_KEY_REUSED');

    const payment = {
      command_id: randomUUID(), shift_id: shiftId, device_id: t.deviceId, order_ids: [first.json.order.id],
      tenders: [{ method: 'cash', amount_minor: total, tendered_minor: total }],
    };
    const paid = await t.call('POST', `/v1/branches/${BRANCH}/settlements`, payment);
    const replayed = await t.call('POST', `/v1/branches/${BRANCH}/settlements`, payment);
    expect(replayed.json.settlement.id).toBe(paid.json.settlement.id);
    expect(server.dev.state.settlements.size).toBe(1);
    // A second payment of the same order under a new id: the order is already paid.
    expect((await settle(t, shiftId, [first.json.order.id], total)).json.error.code).toBe('ORDER_OVERPAID');
  });

  it('refuses what breaks the rules, and a refused command changes nothing', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift();
    const latte = product('لاتيه');
    const sahlab = product('سحلب');
    const water = product('كوباية ماية');
    const cases: { name: string; lines: Parameters<typeof orderCommands>[1]; total: number; code: string; before?: () => Promise<unknown> }[] = [
      { name: 'a stopped product', lines: [{ product_id: sahlab.id, variant_id: sahlab.variants[0]!.id, quantity: 1 }], total: 5000, code: 'PRODUCT_UNAVAILABLE' },
      { name: 'a stopped option', lines: [{ product_id: latte.id, variant_id: latte.variants[0]!.id, option_ids: [server.dev.state.seed.modifier_groups[2]!.options[2]!.id], quantity: 1 }], total: 6200, code: 'PRODUCT_UNAVAILABLE' },
      { name: 'a required choice left out', lines: [{ product_id: product('كابتشينو').id, variant_id: product('كابتشينو').variants[0]!.id, quantity: 1 }], total: 6000, code: 'VALIDATION_FAILED' },
      { name: 'an inactive size', lines: [{ product_id: product('إسبريسو').id, variant_id: product('إسبريسو').variants[2]!.id, quantity: 1 }], total: 7500, code: 'VALIDATION_FAILED' },
      { name: 'a total the client did not see', lines: [{ product_id: latte.id, variant_id: latte.variants[0]!.id, quantity: 1 }], total: 5000, code: 'PRICE_CHANGED' },
      { name: 'a total of zero', lines: [{ product_id: water.id, variant_id: water.variants[0]!.id, quantity: 1 }], total: 0, code: 'ORDER_TOTAL_ZERO' },
      { name: 'no lines', lines: [], total: 0, code: 'EMPTY_ORDER' },
    ];
    for (const c of cases) {
      const commands = orderCommands(t.deviceId, c.lines, c.total);
      const answers = [];
      for (const command of commands) answers.push(await t.call('POST', '/v1/orders/commands', command));
      const refusal = answers.find((a) => a.status >= 400);
      expect(refusal?.json.error.code, c.name).toBe(c.code);
    }
    // The order refused for its total confirms with the repriced total under the same command id.
    const commands = orderCommands(t.deviceId, [{ product_id: latte.id, variant_id: latte.variants[0]!.id, quantity: 1 }], 5000);
    expect((await sendAll(t, commands)).json.error.code).toBe('PRICE_CHANGED');
    const confirm = commands[2]!;
    const retried = await t.call('POST', '/v1/orders/commands', { ...confirm, payload: { expected_total_minor: 5500 } });
    expect(retried.json.order).toMatchObject({ status: 'confirmed', total_minor: 5500 });
    // Out-of-order versions are refused.
    const stale = await t.call('POST', '/v1/orders/commands', { ...confirm, command_id: randomUUID() });
    expect(stale.json.error.code).toBe('VERSION_CONFLICT');

    const orderId = retried.json.order.id;
    expect((await settle(t, shiftId, [orderId], 5000)).json.error.code).toBe('PAYMENT_AMOUNT_MISMATCH');
    expect((await settle(t, randomUUID(), [orderId], 5500)).json.error.code).toBe('SHIFT_REQUIRED');
    expect((await settle(t, shiftId, [randomUUID()], 5500)).status).toBe(404);
  });

  it('reprices at the menu’s current price: a price changed after the lines went in is PRICE_CHANGED at confirm', async () => {
    const t = await cashierTill();
    const espresso = product('إسبريسو');
    const commands = orderCommands(t.deviceId, [{ product_id: espresso.id, variant_id: espresso.variants[0]!.id, quantity: 1 }], 4500);
    await sendAll(t, commands.slice(0, 2));
    await t.call('POST', '/__test/catalog', { variant_id: espresso.variants[0]!.id, price_minor: 5000 });
    const refused = await t.call('POST', '/v1/orders/commands', commands[2]);
    expect(refused.json.error).toMatchObject({ code: 'PRICE_CHANGED', details: { expected_total_minor: 4500, total_minor: 5000 } });
  });

  it('acts within the unlocked staff member’s permissions', async () => {
    const waiter = await cashierTill(WAITER);
    const { lines, total } = twoProductSale();
    const confirmed = await sendAll(waiter, orderCommands(waiter.deviceId, lines, total));
    expect(confirmed.json.order.status).toBe('confirmed');
    const shift = await waiter.call('POST', `/v1/branches/${BRANCH}/shifts`, {
      command_id: randomUUID(), device_id: waiter.deviceId, opening_float_minor: 0,
    });
    expect(shift.json.error.code).toBe('FORBIDDEN');
    await waiter.unlock(CASHIER);
    const shiftId = await waiter.openShift();
    await waiter.unlock(WAITER);
    expect((await settle(waiter, shiftId, [confirmed.json.order.id], total)).json.error.code).toBe('FORBIDDEN');
    expect(server.dev.state.orders.get(confirmed.json.order.id)!.order.status).toBe('confirmed');
  });
});

describe('shifts', () => {
  it('opens one shift per terminal, records drawer movements and closes on the count', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift(50_000);
    const again = await t.call('POST', `/v1/branches/${BRANCH}/shifts`, {
      command_id: randomUUID(), device_id: t.deviceId, opening_float_minor: 0,
    });
    expect(again.json.error.code).toBe('SHIFT_OPEN');

    const movement = { command_id: randomUUID(), kind: 'pay_out', amount_minor: 10_000, reason: 'تلج' };
    const moved = await t.call('POST', `/v1/shifts/${shiftId}/cash-movements`, movement);
    expect(moved.json.shift).toMatchObject({ version: 2, summary: { pay_out_minor: 10_000, expected_minor: 40_000 } });
    expect((await t.call('POST', `/v1/shifts/${shiftId}/cash-movements`, movement)).json.shift.version).toBe(2);

    const close = (body: Record<string, unknown>) =>
      t.call('POST', `/v1/shifts/${shiftId}/close`, { command_id: randomUUID(), expected_version: 2, counted_minor: 40_000, ...body });
    expect((await close({ expected_version: 1 })).json.error.code).toBe('VERSION_CONFLICT');
    expect((await close({ counted_minor: 39_000 })).json.error.code).toBe('VARIANCE_REASON_REQUIRED');
    const closed = await close({ counted_minor: 39_000, variance_reason: 'فكة' });
    expect(closed.json.shift).toMatchObject({ status: 'closed', expected_minor: 40_000, variance_minor: -1_000, version: 3 });
    expect((await close({ expected_version: 3 })).json.error.code).toBe('SHIFT_CLOSED');
  });

  it('lets only the shift’s cashier or a manager close it', async () => {
    const t = await cashierTill();
    const shiftId = await t.openShift(0);
    await t.unlock(MANAGER);
    const closed = await t.call('POST', `/v1/shifts/${shiftId}/close`, { command_id: randomUUID(), expected_version: 1, counted_minor: 0 });
    expect(closed.json.shift.status).toBe('closed');
  });
});
