// Settling orders: one payment of one or more confirmed orders, with its numbered receipt. The
// same function serves POST /v1/branches/{b}/settlements and a pushed "payment.settle".
//
// Invariants: an order is paid at most once (a second settlement of a completed order is
// ORDER_OVERPAID); the tenders add up to exactly the orders' total; every settlement has exactly
// one receipt, numbered in the branch's running sequence; the table sessions it leaves without an
// open check are closed.
import { randomUUID } from 'node:crypto';
import { businessDateOf } from '@morvat/domain/business-date';
import { assertPayableTotal, OrderTotalError, type OrderDto } from '@morvat/domain/contracts/orders';
import type { PaymentDto, ReceiptDto, SettleOrdersCommand, SettlementDto } from '@morvat/domain/contracts/payments';
import { addMinor, MoneyError } from '@morvat/domain/money';
import { requirePermission, type Actor } from './access.ts';
import { fail } from './http.ts';
import { addCashSale, requireOpenShift } from './shifts.ts';
import type { DevState } from './state.ts';
import { closeSessionsFreedBy } from './table-sessions.ts';

export interface SettleContext {
  actor: Actor;
  deviceId: string | null;
  at: Date; // when it happened at the counter
}

function sum(amounts: number[]): number {
  try {
    return addMinor(0, ...amounts);
  } catch (e) {
    if (e instanceof MoneyError) return fail(422, 'VALIDATION_FAILED', 'amounts exceed the money bounds');
    throw e;
  }
}

function payableOrders(state: DevState, command: SettleOrdersCommand): OrderDto[] {
  const ids = command.order_ids.map((id) => id.toLowerCase());
  if (new Set(ids).size !== ids.length) {
    fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'order_ids', message: 'order_ids must not repeat' }]);
  }
  return ids.map((id) => {
    const order = state.orders.get(id)?.order;
    if (!order) return fail(404, 'NOT_FOUND', 'order not found');
    if (order.status === 'completed') return fail(409, 'ORDER_OVERPAID', 'the order is already paid');
    if (order.status !== 'confirmed') return fail(409, 'INVALID_ORDER_STATE', `order is ${order.status}`);
    const session = command.table_session_id ?? null;
    if (session !== null && order.table_session_id !== session) {
      fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'table_session_id', message: 'an order is not on this table session' }]);
    }
    return order;
  });
}

// Each tender is spread over the orders in their order: an order takes what it still lacks.
function allocate(orders: OrderDto[], payments: PaymentDto[]) {
  const owed = orders.map((o) => o.total_minor);
  const allocations: SettlementDto['allocations'] = [];
  let index = 0;
  for (const payment of payments) {
    let left = payment.amount_minor;
    while (left > 0 && index < orders.length) {
      const part = Math.min(left, owed[index]!);
      if (part > 0) allocations.push({ id: randomUUID(), payment_id: payment.id, order_id: orders[index]!.id, amount_minor: part });
      owed[index]! -= part;
      left -= part;
      if (owed[index] === 0) index += 1;
    }
  }
  return allocations;
}

export function settleOrders(state: DevState, command: SettleOrdersCommand, ctx: SettleContext): { settlement: SettlementDto; receipt: ReceiptDto } {
  requirePermission(ctx.actor, 'payment.collect');
  const shift = state.shifts.get(command.shift_id.toLowerCase());
  if (!shift) fail(409, 'SHIFT_REQUIRED', 'open a shift first');
  requireOpenShift(state, command.shift_id);
  const orders = payableOrders(state, command);
  const total = sum(orders.map((o) => o.total_minor));
  try {
    assertPayableTotal(total);
  } catch (e) {
    if (e instanceof OrderTotalError) fail(409, e.code, e.message);
    throw e;
  }
  if (sum(command.tenders.map((t) => t.amount_minor)) !== total) {
    fail(422, 'PAYMENT_AMOUNT_MISMATCH', 'the tenders do not add up to the amount due');
  }

  const recordedAt = state.now().toISOString();
  const settlementId = randomUUID();
  const payments: PaymentDto[] = command.tenders.map((t) => ({
    id: randomUUID(), settlement_id: settlementId, method: t.method, amount_minor: t.amount_minor,
    tendered_minor: t.method === 'cash' ? t.tendered_minor : null,
    change_minor: t.method === 'cash' ? t.tendered_minor - t.amount_minor : null,
    card_reference: t.method === 'card_external' ? t.card_reference ?? null : null,
    created_at: recordedAt,
  }));
  const settlement: SettlementDto = {
    id: settlementId, branch_id: state.seed.branch.id, shift_id: shift!.id, kind: command.kind,
    table_session_id: command.table_session_id ?? null, actor_user_id: ctx.actor.userId, is_test: command.is_test,
    occurred_at: command.occurred_at ?? ctx.at.toISOString(), recorded_at: recordedAt, total_minor: total, payments,
    allocations: allocate(orders, payments),
  };
  state.lastReceiptNumber += 1;
  const receipt: ReceiptDto = {
    id: randomUUID(), branch_id: settlement.branch_id, settlement_id: settlement.id, receipt_number: state.lastReceiptNumber,
    business_date: businessDateOf(ctx.at), issued_at: recordedAt,
    content: {
      branch_name: state.seed.branch.settings.name,
      order_numbers: orders.map((o) => o.order_number),
      total_minor: total,
      payments: payments.map((p) => ({
        method: p.method, amount_minor: p.amount_minor, tendered_minor: p.tendered_minor, change_minor: p.change_minor,
      })),
    },
  };
  for (const order of orders) {
    const held = state.orders.get(order.id)!;
    held.order = { ...order, status: 'completed', version: order.version + 1 };
  }
  closeSessionsFreedBy(state, orders.map((o) => o.id), ctx.actor.userId, ctx.at);
  addCashSale(state, shift!, sum(payments.filter((p) => p.method === 'cash').map((p) => p.amount_minor)));
  state.settlements.set(settlement.id, { settlement, device_id: ctx.deviceId });
  state.receipts.set(receipt.id, receipt);
  return { settlement, receipt };
}

export const receiptOfSettlement = (state: DevState, settlementId: string): ReceiptDto | undefined =>
  [...state.receipts.values()].find((r) => r.settlement_id === settlementId);
