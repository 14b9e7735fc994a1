import { describe, expect, it } from 'vitest';
import { PAID_ORDERS_LIMIT } from './paid-orders.ts';
import { derivePosView, type PosViewInput } from './pos-view.ts';
import { order, table, tableSession, uuid } from './testdata/records.ts';

const base: PosViewInput = {
  outboxCounts: {},
  backgroundOpCount: 0,
  orders: [],
  staffName: null,
  offlineGrantName: null,
  tables: [],
  tableSessions: [],
  selectedTableSessionId: null,
  serviceMode: 'takeaway',
};

describe('derivePosView', () => {
  it('counts every outbox item that is not accepted, plus the pending strip', () => {
    const outboxCounts = { pending: 2, syncing: 1, unknown: 1, accepted: 40, rejected: 1, conflict: 1 };
    expect(derivePosView({ ...base, outboxCounts, backgroundOpCount: 2 }).pendingOutboxCount).toBe(8);
  });

  it('splits open and paid checks; paid ones newest first by the instant, at most 20', () => {
    const orders = [
      order(1, { status: 'completed', confirmed_at: '2026-07-01T09:00:00Z' }),
      // Earlier as an instant, later as text: 08:00Z.
      order(2, { status: 'completed', confirmed_at: '2026-07-01T10:00:00+02:00' }),
      order(3, { status: 'completed', confirmed_at: null, created_at: '2026-07-01T09:30:00.000Z' }),
      order(4, { status: 'completed', confirmed_at: 'not a time' }),
      order(5, { status: 'confirmed' }),
      order(6, { status: 'draft' }),
    ];
    const view = derivePosView({ ...base, orders });
    expect(view.openConfirmedOrders.map((o) => o.order_number)).toEqual([5]);
    expect(view.paidOrders.map((o) => o.order_number)).toEqual([3, 1, 2, 4]);

    const many = Array.from({ length: 25 }, (_, i) =>
      order(i + 1, { status: 'completed', confirmed_at: new Date(Date.UTC(2026, 6, 1, 0, i)).toISOString() }),
    );
    const paid = derivePosView({ ...base, orders: many }).paidOrders;
    expect(paid).toHaveLength(PAID_ORDERS_LIMIT);
    expect(paid[0]!.order_number).toBe(25);
  });

  it.each([
    ['staff session first', 'منى', 'كريم', 'منى'],
    ['else the grant', null, 'كريم', 'كريم'],
    ['else nothing', null, null, ''],
  ])('actor name: %s', (_, staffName, offlineGrantName, expected) => {
    expect(derivePosView({ ...base, staffName, offlineGrantName }).actorName).toBe(expected);
  });

  it('names the room from the service mode and the selected table', () => {
    const t = table(20, '7');
    const session = tableSession(30, t.id);
    const floor = { tables: [t], tableSessions: [session] };
    expect(derivePosView({ ...base, ...floor, selectedTableSessionId: session.id }).roomLabel).toBe('سفري');
    const dineIn = derivePosView({ ...base, ...floor, serviceMode: 'dine_in', selectedTableSessionId: session.id });
    expect(dineIn.roomLabel).toBe('ترابيزة 7');
    expect(dineIn.selectedTable?.id).toBe(t.id);
    const none = derivePosView({ ...base, ...floor, serviceMode: 'dine_in', selectedTableSessionId: uuid(99) });
    expect(none.roomLabel).toBe('صالة · اختار ترابيزة');
    expect(none.selectedTable).toBeNull();
  });
});
