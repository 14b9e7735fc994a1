import { act, renderHook, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import type { OutboxInput } from '@morvat/offline/offline-store';
import { userMessage } from '../../../lib/messages.ts';
import { ORDER_TEXTS } from '../order-commands.ts';
import { PENDING_ONLINE_MESSAGE } from '../pos-shared.ts';
import { BRANCH, DEVICE, FakePosBackEnd, useFakePosBackEnd, openShift } from '../testdata/fake-pos-backend.ts';
import { grant, line, mountWorkspace } from '../testdata/workspace.ts';

const P1 = 'aaaaaaaa-0000-4000-8000-000000000001';
const P2 = 'aaaaaaaa-0000-4000-8000-000000000002';
const V1 = 'bbbbbbbb-0000-4000-8000-000000000001';
const V2 = 'bbbbbbbb-0000-4000-8000-000000000002';
const O1 = 'cccccccc-0000-4000-8000-000000000001';
const O2 = 'cccccccc-0000-4000-8000-000000000002';
const S1 = 'dddddddd-0000-4000-8000-000000000001';
const S2 = 'dddddddd-0000-4000-8000-000000000002';

function confirmedOrder(id: string, session: string | null, total = 5000, status = 'confirmed', number = 7): OrderDto {
  return {
    id,
    branch_id: BRANCH,
    service_mode: session ? 'dine_in' : 'takeaway',
    table_session_id: session,
    status,
    order_number: number,
    business_date: '2026-07-01',
    client_reference: null,
    is_test: false,
    version: 3,
    subtotal_minor: total,
    discount_minor: 0,
    total_minor: total,
    created_at: '2026-07-01T10:00:00.000Z',
    confirmed_at: '2026-07-01T10:00:00.000Z',
    lines: [],
    batches: [],
  };
}

let back: FakePosBackEnd;
useFakePosBackEnd((fresh) => (back = fresh));

const mount = mountWorkspace;
const store = () => IndexedDbOfflineStore.open(new IDBFactory());

describe('confirming online', () => {
  it('clears the cart at once and sends draft, each line and confirm in order; the back end order replaces the local one', async () => {
    const ws = mount({ cart: [line(P1, V1, 2, 2500, 'من غير سكر'), line(P2, V2)] });
    back.fail('/v1/orders/commands', 'hold');
    await ws.confirm();
    expect(ws.state().cart).toEqual([]);
    const [local] = ws.state().orders;
    expect(local).toMatchObject({ status: 'confirmed', order_number: null, total_minor: 7500, client_reference: null });
    expect(ws.state().payOrders?.map((o) => o.id)).toEqual([local!.id]);
    expect(ws.state().commands.backgroundOps).toMatchObject([{ id: local!.id, kind: 'order', status: 'sending' }]);
    back.release();
    await ws.idle();
    const bodies = back.requests.filter((r) => r.path === '/v1/orders/commands').map((r) => r.body!);
    expect(bodies.map((b) => [b['type'], b['expected_version']])).toEqual([
      ['order.create_draft', 0],
      ['order.add_line', 1],
      ['order.add_line', 2],
      ['order.confirm', 3],
    ]);
    expect(bodies[1]!['payload']).toEqual({ product_id: P1, variant_id: V1, option_ids: [], quantity: 2, note: 'من غير سكر' });
    expect(bodies[2]!['payload']).not.toHaveProperty('note');
    expect(bodies[3]!['payload']).toEqual({ expected_total_minor: 7500 });
    expect(new Set(bodies.map((b) => b['aggregate_id']))).toEqual(new Set([local!.id]));
    expect(ws.state().orders[0]).toMatchObject({ id: local!.id, order_number: 1 });
    expect(ws.state().payOrders?.[0]?.order_number).toBe(1);
    expect(ws.state().commands.backgroundOps).toEqual([]);
    expect(ws.toasts).toContain('طلب #1 اتأكد ✓');
  });

  it('sends one order for two quick taps', async () => {
    const ws = mount({ cart: [line(P1, V1)] });
    await act(async () => {
      void ws.state().commands.handleConfirmOrder();
      await ws.state().commands.handleConfirmOrder();
    });
    await ws.idle();
    expect(back.commandTypes().filter((t) => t === 'order.create_draft')).toHaveLength(1);
    expect(ws.state().orders).toHaveLength(1);
  });

  it('refuses a zero total and a note the name rules refuse before anything is sent', async () => {
    const zero = mount({ cart: [line(P1, V1, 1, 0)] });
    await zero.confirm();
    expect(zero.errorText()).toBe('إجمالي الطلب ده صفر، فمينفعش يتأكد أو يتحصّل. راجع الأصناف وجرّب تاني.');
    const noted = mount({ cart: [line(P1, V1, 1, 2500, 'بسكر\u202Eكتير')] });
    await noted.confirm();
    expect(noted.errorText()).toBe('الملاحظة فيها رموز مش مسموح بيها. امسحها واكتبها تاني.');
    expect(back.requests).toEqual([]);
    expect(noted.state().cart).toHaveLength(1);
  });

  it('keeps a failed order as a strip item; retry resends every command with the same ids and applies each once', async () => {
    const ws = mount({ cart: [line(P1, V1), line(P2, V2)], serviceMode: 'dine_in', table: S1 });
    back.fail('/v1/orders/commands', 'drop');
    await ws.confirm();
    await ws.idle();
    const [op] = ws.state().commands.backgroundOps;
    expect(op).toMatchObject({ kind: 'order', status: 'failed', label: 'طلب جديد' });
    expect(ws.state().commands.hasFailedOps).toBe(true);
    expect(back.requests).toHaveLength(1);
    act(() => ws.state().commands.retryOp(op!.id));
    expect(ws.state().commands.backgroundOps[0]?.status).toBe('sending');
    await ws.idle();
    const ids = back.requests.filter((r) => r.path === '/v1/orders/commands').map((r) => r.body!['command_id']);
    expect(ids).toHaveLength(5);
    expect(ids[4]).not.toBe(ids[0]);
    expect(ids[1]).toBe(ids[0]);
    expect([...back.applied.values()].every((n) => n === 1)).toBe(true);
    expect(ws.state().commands.backgroundOps).toEqual([]);
    expect(back.orders.get(op!.id)?.status).toBe('confirmed');
  });

  it('puts a failed order back only into an empty cart; offline it then stays online-only, online it replays its ids', async () => {
    const ws = mount({ cart: [line(P1, V1)] });
    back.fail('/v1/orders/commands', 'network');
    await ws.confirm();
    await ws.idle();
    const [op] = ws.state().commands.backgroundOps;
    act(() => ws.state().setCart([line(P2, V2)]));
    act(() => ws.state().commands.discardOp(op!.id));
    expect(ws.errorText()).toBe(ORDER_TEXTS.cartNotEmpty);
    expect(ws.state().commands.backgroundOps).toHaveLength(1);
    act(() => ws.state().setCart([]));
    act(() => ws.state().commands.discardOp(op!.id));
    expect(ws.state().cart.map((l) => l.product.id)).toEqual([P1]);
    expect(ws.state().orders).toEqual([]);
    expect(ws.state().payOrders).toBeNull();
    expect(ws.state().commands.backgroundOps).toEqual([]);

    ws.rerender({ online: false, grant: grant() });
    await ws.confirm();
    expect(ws.errorText()).toBe(PENDING_ONLINE_MESSAGE);
    expect(ws.state().cart).toHaveLength(1);

    ws.rerender({ online: true, grant: null });
    await ws.confirm();
    await ws.idle();
    const drafts = back.requests.filter((r) => r.body?.['type'] === 'order.create_draft');
    expect(drafts.map((r) => r.body!['command_id'])).toEqual([drafts[0]!.body!['command_id'], drafts[0]!.body!['command_id']]);
    expect(back.orders.get(op!.id)?.status).toBe('confirmed');
  });

  it('refuses a retry while offline', async () => {
    const ws = mount({ cart: [line(P1, V1)] });
    back.fail('/v1/orders/commands', 'network');
    await ws.confirm();
    await ws.idle();
    ws.rerender({ online: false, grant: null });
    act(() => ws.state().commands.retryOp(ws.state().commands.backgroundOps[0]!.id));
    expect(ws.errorText()).toBe(ORDER_TEXTS.retryOffline);
    expect(back.requests).toHaveLength(1);
  });
});

describe('confirming offline', () => {
  it.each([
    ['no grant', null, ORDER_TEXTS.confirmOfflineNeedsGrant],
    ['an expired grant', grant(undefined, -1), ORDER_TEXTS.confirmOfflineNeedsGrant],
    ['a grant without order.confirm', grant(['order.create', 'payment.collect']), ORDER_TEXTS.confirmOfflineNotPermitted],
  ])('with %s queues nothing and keeps the cart', async (_, offlineGrant, text) => {
    const outbox = await store();
    const ws = mount({ online: false, grant: offlineGrant, store: outbox, cart: [line(P1, V1)] });
    await ws.confirm();
    expect(ws.errorText()).toBe(text);
    expect(await outbox.listOutbox()).toEqual([]);
    expect(ws.state().cart).toHaveLength(1);
    expect(ws.state().busy).toBe(false);
  });

  it('queues the n + 2 commands as one batch, stores the local order dated in Cairo and opens the sheet for a takeaway', async () => {
    const outbox = await store();
    const batches: OutboxInput[][] = [];
    const enqueue = outbox.enqueueOutboxBatch.bind(outbox);
    let fullOnce = true;
    outbox.enqueueOutboxBatch = (inputs) => {
      batches.push([...inputs]);
      if (fullOnce) {
        fullOnce = false;
        return Promise.reject(new Error('disk full'));
      }
      return enqueue(inputs);
    };
    const ws = mount({ online: false, grant: grant(), store: outbox, cart: [line(P1, V1, 3, 1500), line(P2, V2)] });
    await ws.confirm();
    expect(ws.state().cart).toHaveLength(2);
    await ws.confirm();
    // The failed write and its retry carry the same ids.
    expect(batches[1]).toEqual(batches[0]);
    const items = await outbox.listOutbox(BRANCH);
    expect(items.map((i) => [i.command_type, i.payload['expected_version'] ?? null])).toEqual([
      ['order.create_draft', null],
      ['order.add_line', 1],
      ['order.add_line', 2],
      ['order.confirm', 3],
    ]);
    expect(items[3]!.payload).toEqual({ expected_version: 3, expected_total_minor: 7000 });
    expect(items[0]!.payload).toEqual({ service_mode: 'takeaway', table_session_id: null });
    const [stored] = await outbox.listOrders<OrderDto>(BRANCH);
    expect(stored).toMatchObject({ client_reference: 'أوفلاين', status: 'confirmed', version: 4, total_minor: 7000 });
    expect(stored!.business_date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(ws.state().cart).toEqual([]);
    expect(ws.state().payOrders?.[0]?.id).toBe(stored!.id);
    expect(ws.toasts).toContain(ORDER_TEXTS.queuedOffline);
    expect(ws.outboxReads.length).toBeGreaterThan(0);
    expect(back.requests).toEqual([]);
  });

  it('shows the sale once its batch is queued, without waiting for its local copy; the payment\'s copy lands after it', async () => {
    const outbox = await store();
    const put = outbox.putOrder.bind(outbox);
    const puts: string[] = [];
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    outbox.putOrder = async (order) => {
      puts.push(`${String(order['status'])} asked`);
      if (puts.length === 1) await held;
      await put(order);
      puts.push(`${String(order['status'])} written`);
    };
    const ws = mount({ online: false, grant: grant(), store: outbox, cart: [line(P1, V1)] });
    await ws.confirm();
    expect(ws.toasts).toContain(ORDER_TEXTS.queuedOffline);
    expect(ws.state().busy).toBe(false);
    const order = ws.state().payOrders![0]!;
    await ws.pay([order], '');
    expect(ws.toasts).toContain(ORDER_TEXTS.settledOffline);
    expect(puts).toEqual(['confirmed asked']);
    release();
    await vi.waitFor(() => expect(puts).toEqual(['confirmed asked', 'confirmed written', 'completed asked', 'completed written']));
    expect((await outbox.listOrders<OrderDto>(BRANCH)).map((o) => o.status)).toEqual(['completed']);
  });

  it('shows a failed local copy, and a confirm tapped again queues nothing more', async () => {
    const outbox = await store();
    outbox.putOrder = () => Promise.reject(new Error('disk full'));
    const ws = mount({ online: false, grant: grant(), store: outbox, cart: [line(P1, V1)] });
    await ws.confirm();
    expect(ws.toasts).toContain(ORDER_TEXTS.queuedOffline);
    expect(ws.state().cart).toEqual([]);
    await vi.waitFor(() => expect(ws.errorText()).toBeTruthy());
    await ws.confirm();
    expect((await outbox.listOutbox(BRANCH)).map((i) => i.command_type)).toEqual([
      'order.create_draft',
      'order.add_line',
      'order.confirm',
    ]);
  });
});

describe('collecting online', () => {
  it('pays a takeaway before its order is recorded; when that order fails the payment fails and shows unpaid again', async () => {
    const ws = mount({ cart: [line(P1, V1)] });
    back.fail('/v1/orders/commands', 'hold-network');
    await ws.confirm();
    const local = ws.state().payOrders!;
    await act(() => ws.state().commands.handleSettleOrder({ method: 'cash', tenderedEgp: '', cardRef: '' }));
    expect(ws.state().payOrders).toBeNull();
    expect(ws.state().orders[0]?.status).toBe('completed');
    back.release();
    await ws.idle();
    const ops = ws.state().commands.backgroundOps;
    expect(ops.map((o) => [o.kind, o.status])).toEqual([
      ['order', 'failed'],
      ['settle', 'failed'],
    ]);
    expect(userMessage(ops[1]!.error)).toBe(ORDER_TEXTS.orderNotOnServer);
    expect(ops[1]!.label).toBe('تحصيل طلب جديد');
    expect(ws.state().orders[0]).toMatchObject({ id: local[0]!.id, status: 'confirmed' });
    expect(back.count('/v1/branches')).toBe(0);
  });

  it('pays after the order in tap order, keeps it paid through the order answer, and loads the receipt with the confirmed order', async () => {
    const ws = mount({ cart: [line(P1, V1, 2, 2000)] });
    await ws.confirm();
    await act(() => ws.state().commands.handleSettleOrder({ method: 'cash', tenderedEgp: '50', cardRef: '' }));
    expect(ws.toasts).toContain(ORDER_TEXTS.settling);
    await ws.idle();
    const settlement = back.requests.find((r) => r.path.endsWith('/settlements'))!;
    expect(settlement.body).toMatchObject({
      kind: 'final',
      tenders: [{ method: 'cash', amount_minor: 4000, tendered_minor: 5000 }],
    });
    expect(settlement.body).not.toHaveProperty('table_session_id');
    expect(ws.state().orders[0]).toMatchObject({ status: 'completed', order_number: 1 });
    expect(ws.receipts).toEqual([['settlement-1', [ws.state().orders[0]!.id]]]);
    expect(ws.toasts).toContain(ORDER_TEXTS.settled);
    expect(ws.state().commands.backgroundOps).toEqual([]);
  });

  it('leaves a payment whose answer was lost paid with its table freed; retry replays it; giving up shows the back end', async () => {
    const orders = [confirmedOrder(O1, S1), confirmedOrder(O2, S1)];
    for (const o of orders) back.orders.set(o.id, o);
    const sessions = [{ id: S1, table_id: 't1' } as TableSessionDto];
    const ws = mount({ orders, sessions });
    back.fail((r) => r.path.endsWith('/settlements'), 'drop', 2);
    await ws.pay(orders);
    await ws.idle();
    const settlement = back.requests.find((r) => r.path.endsWith('/settlements'))!;
    expect(settlement.body).toMatchObject({ order_ids: [O1, O2], table_session_id: S1 });
    expect(ws.state().orders.map((o) => o.status)).toEqual(['completed', 'completed']);
    expect(ws.state().sessions).toEqual([]);
    expect(ws.freed).toEqual([[S1]]);
    const [op] = ws.state().commands.backgroundOps;
    expect(op).toMatchObject({ kind: 'settle', status: 'failed', label: 'تحصيل 2 طلبات' });
    act(() => ws.state().commands.retryOp(op!.id));
    await ws.idle();
    const ids = back.requests.filter((r) => r.path.endsWith('/settlements')).map((r) => r.body!['command_id']);
    expect(ids).toEqual([ids[0], ids[0]]);
    expect(back.applied.get(String(ids[0]))).toBe(1);
    act(() => ws.state().commands.discardOp(op!.id));
    // Giving up reads each order back, then the table sessions once the orders are shown.
    await waitFor(() => expect(back.count(`/v1/branches/${BRANCH}/table-sessions`, 'GET')).toBe(1));
    expect(back.count('/v1/orders/', 'GET')).toBe(2);
    expect(ws.state().orders.map((o) => o.status)).toEqual(['completed', 'completed']);
  });

  it('shows a payment refused with a 4xx unpaid at once and reads the table sessions again', async () => {
    const orders = [confirmedOrder(O1, S1)];
    const ws = mount({ orders, sessions: [{ id: S1, table_id: 't1' } as TableSessionDto] });
    back.fail((r) => r.path.endsWith('/settlements'), { status: 409, code: 'INVALID_ORDER_STATE' });
    await ws.pay(orders);
    await ws.idle();
    expect(ws.state().orders[0]?.status).toBe('confirmed');
    expect(back.count('/v1/branches', 'GET')).toBeGreaterThan(0);
    expect(userMessage(ws.state().commands.backgroundOps[0]!.error)).toBe('حالة الطلب الحالية متسمحش بده.');
  });

  it('gives up a payment the back end cannot be asked about: its orders show unpaid', async () => {
    const orders = [confirmedOrder(O1, null)];
    const ws = mount({ orders });
    back.fail((r) => r.path.endsWith('/settlements'), 'network');
    await ws.pay(orders);
    await ws.idle();
    act(() => ws.state().commands.discardOp(ws.state().commands.backgroundOps[0]!.id));
    await waitFor(() => expect(ws.state().orders[0]?.status).toBe('confirmed'));
  });

  it.each([
    ['one session', [S1, S1], S1],
    ['two sessions', [S1, S2], undefined],
  ])('a payment over %s carries table session %s', async (_, sessionIds, expected) => {
    const orders = [confirmedOrder(O1, sessionIds[0]!), confirmedOrder(O2, sessionIds[1]!)];
    for (const o of orders) back.orders.set(o.id, o);
    const ws = mount({ orders });
    await ws.pay(orders);
    await ws.idle();
    const body = back.requests.find((r) => r.path.endsWith('/settlements'))!.body!;
    expect(body['table_session_id']).toBe(expected);
  });

  it.each([
    ['1,500', 'اكتب مبلغ صحيح بالأرقام (زي 75 أو 75.50).'],
    ['20', 'إجمالي المبالغ المدفوعة مش مطابق للمطلوب دفعه.'],
    ['20000000', 'المبلغ ده كبير أوي.'],
  ])('refuses the cash %j with its text and sends nothing', async (typed, text) => {
    const orders = [confirmedOrder(O1, null)];
    const ws = mount({ orders });
    await ws.pay(orders, typed);
    expect(ws.errorText()).toBe(text);
    expect(ws.state().payOrders).not.toBeNull();
    await ws.idle();
    expect(back.requests).toEqual([]);
  });

  it('records one payment for two quick taps', async () => {
    const orders = [confirmedOrder(O1, null)];
    back.orders.set(O1, orders[0]!);
    const ws = mount({ orders });
    await act(async () => {
      ws.state().setPayOrders(orders);
    });
    await act(async () => {
      void ws.state().commands.handleSettleOrder({ method: 'card_external', tenderedEgp: '', cardRef: ' 4411 ' });
      await ws.state().commands.handleSettleOrder({ method: 'card_external', tenderedEgp: '', cardRef: ' 4411 ' });
    });
    await ws.idle();
    expect(back.count('/v1/branches')).toBe(1);
    expect(back.requests[0]!.body!['tenders']).toEqual([{ method: 'card_external', amount_minor: 5000, card_reference: '4411' }]);
  });

  it('whenIdle waits for every task queued before it, also a failed one', async () => {
    const ws = mount({ cart: [line(P1, V1)] });
    back.fail('/v1/orders/commands', 'hold');
    await ws.confirm();
    act(() => ws.state().setCart([line(P2, V2)]));
    back.fail('/v1/orders/commands', 'network');
    await ws.confirm();
    let idle = false;
    void ws.state().commands.whenIdle().then(() => {
      idle = true;
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(idle).toBe(false);
    back.release();
    await ws.idle();
    expect(idle).toBe(true);
    expect(ws.state().commands.backgroundOps.map((o) => o.status)).toEqual(['failed']);
  });
});

describe('collecting offline', () => {
  it('refuses a card, and cash without the collect permission, queuing nothing', async () => {
    const outbox = await store();
    const orders = [confirmedOrder(O1, null)];
    const ws = mount({ online: false, grant: grant(['order.create', 'order.confirm']), store: outbox, orders });
    await ws.pay(orders, '', 'card_external');
    expect(ws.errorText()).toBe(ORDER_TEXTS.cardNeedsNetwork);
    await ws.pay(orders, '');
    expect(ws.errorText()).toBe(ORDER_TEXTS.settleOfflineNotPermitted);
    expect(await outbox.listOutbox()).toEqual([]);
    expect(ws.state().orders[0]?.status).toBe('confirmed');
  });

  it('queues cash as one payment.settle on the first order and stores the orders completed', async () => {
    const outbox = await store();
    const orders = [confirmedOrder(O1, S1, 3000), confirmedOrder(O2, S1, 2000)];
    const ws = mount({ online: false, grant: grant(), store: outbox, orders, sessions: [{ id: S1, table_id: 't1' } as TableSessionDto] });
    await ws.pay(orders, '60');
    const [item] = await outbox.listOutbox(BRANCH);
    expect(item).toMatchObject({ command_type: 'payment.settle', aggregate_id: O1, device_id: DEVICE });
    expect(item!.payload).toEqual({
      shift_id: openShift().id,
      kind: 'final',
      order_ids: [O1, O2],
      table_session_id: S1,
      tenders: [{ method: 'cash', amount_minor: 5000, tendered_minor: 6000 }],
    });
    expect((await outbox.listOrders<OrderDto>(BRANCH)).map((o) => o.status)).toEqual(['completed', 'completed']);
    expect(ws.state().orders.map((o) => o.status)).toEqual(['completed', 'completed']);
    expect(ws.state().sessions).toEqual([]);
    expect(ws.state().payOrders).toBeNull();
    expect(ws.toasts).toContain(ORDER_TEXTS.settledOffline);
    expect(ws.receipts).toEqual([]);
  });

  it('refuses to pay offline an order still being sent', async () => {
    const outbox = await store();
    const ws = mount({ grant: grant(), store: outbox, cart: [line(P1, V1)] });
    back.fail('/v1/orders/commands', 'network');
    await ws.confirm();
    await ws.idle();
    const local = ws.state().orders;
    ws.rerender({ online: false, grant: grant() });
    await ws.pay(local);
    expect(ws.errorText()).toBe(ORDER_TEXTS.orderNotOnServer);
    expect(await outbox.listOutbox()).toEqual([]);
  });
});

describe('recording the confirmed cart before its order can exist', () => {
  it('online: recorded before the first request; a failed record sends nothing, and a retry records the same cart again', async () => {
    let failRecord = true;
    const ws = mount({ cart: [line(P1, V1)], markFails: () => (failRecord ? new Error('store full') : undefined) });
    await ws.confirm();
    await ws.idle();
    expect(back.requests).toEqual([]);
    const [op] = ws.state().commands.backgroundOps;
    expect(op).toMatchObject({ status: 'failed' });
    failRecord = false;
    act(() => ws.state().commands.retryOp(op!.id));
    await ws.idle();
    const bodies = back.requests.map((r) => r.body!);
    expect(bodies).toHaveLength(3);
    expect(ws.marks).toEqual([
      { cartId: 'cart-1', commandId: bodies[2]!['command_id'], online: true, failed: true },
      { cartId: 'cart-1', commandId: bodies[2]!['command_id'], online: true, failed: false },
    ]);
    // The next cart is another cart.
    act(() => ws.state().setCart([line(P2, V2)]));
    await ws.confirm();
    await ws.idle();
    expect(ws.marks[2]).toMatchObject({ cartId: 'cart-2', online: true });
  });

  it('offline: recorded with the batch\'s confirm command before the batch; a failed record queues nothing and keeps the cart', async () => {
    const outbox = await store();
    let failRecord = true;
    const ws = mount({
      online: false,
      grant: grant(),
      store: outbox,
      cart: [line(P1, V1)],
      markFails: () => (failRecord ? new Error('store full') : undefined),
    });
    await ws.confirm();
    expect(await outbox.listOutbox()).toEqual([]);
    expect(ws.state().cart).toHaveLength(1);
    failRecord = false;
    await ws.confirm();
    const confirm = (await outbox.listOutbox(BRANCH)).find((i) => i.command_type === 'order.confirm')!;
    expect(ws.marks.map((m) => [m.cartId, m.commandId, m.online])).toEqual([
      ['cart-1', confirm.command_id, false],
      ['cart-1', confirm.command_id, false],
    ]);
    expect(ws.state().cart).toEqual([]);
  });
});
