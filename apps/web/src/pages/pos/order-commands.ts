// What the two money-moving commands of the counter send: the order command envelopes of an online
// confirm, the outbox inputs of an offline one, the local order that stands for a confirmed cart
// until the back end answers, and the settlement of a payment online or offline. Pure; the hook
// `useOrderCommands` decides when each is sent.

import { businessDateOf } from '@morvat/domain/business-date';
import {
  assertPayableTotal,
  OrderLineInputSchema,
  OrderTotalError,
  type OrderDto,
  type ServiceMode,
} from '@morvat/domain/contracts/orders';
import { SettleOrdersCommand } from '@morvat/domain/contracts/payments';
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { Permission } from '@morvat/domain/permissions';
import type { OutboxInput } from '@morvat/offline/offline-store';
import { ApiError, NETWORK_CODE } from '../../api/client.ts';
import { BY_CODE, UserFacingError } from '../../lib/messages.ts';
import { NOTE_REFUSED_MESSAGE } from './cart.ts';
import type { OrderAttempt, OrderAttemptLine, SettleAttempt } from './order-attempt.ts';
import { OFFLINE_ORDER_REFERENCE } from './pos-shared.ts';

export const ORDER_TEXTS = {
  queuedOffline: 'الطلب اتحفظ من غير نت وفي انتظار المزامنة ✓',
  settling: 'بنسجّل التحصيل…',
  settled: 'اتحصّل ✓',
  settledOffline: 'اتحصّل الكاش من غير نت ✓ الإيصال المرقّم هيتطبع من «الطلبات» بعد المزامنة.',
  confirmOfflineNeedsGrant: 'التأكيد من غير نت محتاج جهاز الكاشير الأساسي وتصريح شغل ساري',
  confirmOfflineNotPermitted: 'تصريح الشغل ده مايسمحش بتأكيد الطلبات من غير نت.',
  cardNeedsNetwork: 'الدفع بالكارت محتاج نت',
  settleOfflineNeedsGrant: 'التحصيل من غير نت محتاج جهاز الكاشير الأساسي وتصريح شغل ساري',
  settleOfflineNotPermitted: 'تصريح الشغل ده مايسمحش بالتحصيل من غير نت.',
  orderNotOnServer: 'الطلب لسه ماوصلش للسيرفر. ابعت الطلب تاني الأول وبعدين حصّله.',
  retryOffline: 'مفيش نت دلوقتي. أول ما النت يرجع جرّب تاني.',
  cartNotEmpty: 'خلّص الطلب اللي في السلة أو فضّيها الأول، وبعدين رجّع الطلب ده.',
  newOrder: 'طلب جديد',
} as const;

/** What an offline confirm and an offline cash payment each need in the grant's permissions. */
export const OFFLINE_CONFIRM_PERMISSIONS: readonly Permission[] = ['order.create', 'order.confirm'];
export const OFFLINE_SETTLE_PERMISSIONS: readonly Permission[] = ['payment.collect'];

/** A cart line as the order commands read it. */
export interface ConfirmableLine {
  product: { id: string };
  variantId: string;
  optionIds: readonly string[];
  note: string | null;
  quantity: number;
}

/** One confirm of one cart: who sends it, its attempt and what it orders. */
export interface OrderDraft {
  branchId: string;
  deviceId: string | null;
  attempt: OrderAttempt;
  serviceMode: ServiceMode;
  /** Null for a takeaway. */
  tableSessionId: string | null;
  lines: readonly OrderAttemptLine[];
  totalMinor: number;
}

export const attemptLinesOf = (items: readonly ConfirmableLine[]): OrderAttemptLine[] =>
  items.map((item) => ({
    productId: item.product.id,
    variantId: item.variantId,
    optionIds: [...item.optionIds],
    quantity: item.quantity,
    note: item.note,
  }));

function linePayload(line: OrderAttemptLine): Record<string, unknown> {
  const payload: Record<string, unknown> = {
    product_id: line.productId,
    variant_id: line.variantId,
    option_ids: [...line.optionIds],
    quantity: line.quantity,
  };
  if (line.note) payload['note'] = line.note;
  return payload;
}

/**
 * Refuses, before anything is sent or queued, a cart the back end would refuse: a total of 0
 * first, then any line that fails the order line rules (a note the name rules refuse gets its own
 * sentence). A refusal half way through an order would leave a draft behind online and a
 * rejected command offline.
 */
export function checkConfirmable(lines: readonly OrderAttemptLine[], totalMinor: number): void {
  payableTotal(totalMinor);
  for (const line of lines) {
    const parsed = OrderLineInputSchema.safeParse(linePayload(line));
    if (parsed.success) continue;
    const onNote = parsed.error.issues.some((issue) => issue.path[0] === 'note');
    throw new UserFacingError(onNote ? NOTE_REFUSED_MESSAGE : BY_CODE.VALIDATION_FAILED);
  }
}

/** The amount, refused with its own sentence when it is 0; a money error passes as it is. */
export function payableTotal(totalMinor: number): number {
  try {
    return assertPayableTotal(totalMinor);
  } catch (error) {
    if (error instanceof OrderTotalError) throw new UserFacingError(BY_CODE.ORDER_TOTAL_ZERO);
    throw error;
  }
}

/** The envelopes of an online confirm, in sending order: create draft, one add line per line, confirm. */
export function orderCommandEnvelopes(draft: OrderDraft): Record<string, unknown>[] {
  const { attempt, lines } = draft;
  const envelope = (commandId: string, type: string, expectedVersion: number, payload: Record<string, unknown>) => ({
    schema_version: 1,
    branch_id: draft.branchId,
    device_id: draft.deviceId,
    occurred_at: attempt.occurredAt,
    aggregate_id: attempt.orderId,
    command_id: commandId,
    type,
    expected_version: expectedVersion,
    payload,
  });
  return [
    envelope(attempt.draftCommandId, 'order.create_draft', 0, {
      service_mode: draft.serviceMode,
      table_session_id: draft.tableSessionId,
    }),
    ...lines.map((line, i) => envelope(attempt.lineCommandIds[i]!, 'order.add_line', i + 1, linePayload(line))),
    envelope(attempt.confirmCommandId, 'order.confirm', lines.length + 1, { expected_total_minor: draft.totalMinor }),
  ];
}

/** The outbox inputs of an offline confirm, queued as one batch; the expected version travels in the payload. */
export function orderOutboxInputs(draft: OrderDraft & { deviceId: string }): OutboxInput[] {
  const { attempt, lines } = draft;
  const input = (commandId: string, type: OutboxInput['command_type'], payload: Record<string, unknown>): OutboxInput => ({
    command_id: commandId,
    command_type: type,
    schema_version: 1,
    branch_id: draft.branchId,
    device_id: draft.deviceId,
    aggregate_id: attempt.orderId,
    occurred_at: attempt.occurredAt,
    payload,
  });
  return [
    input(attempt.draftCommandId, 'order.create_draft', {
      service_mode: draft.serviceMode,
      table_session_id: draft.tableSessionId,
    }),
    ...lines.map((line, i) =>
      input(attempt.lineCommandIds[i]!, 'order.add_line', { expected_version: i + 1, ...linePayload(line) }),
    ),
    input(attempt.confirmCommandId, 'order.confirm', {
      expected_version: lines.length + 1,
      expected_total_minor: draft.totalMinor,
    }),
  ];
}

/** The order that stands in the lists for a confirmed cart until the back end's replaces it. */
export function localOrder(draft: OrderDraft, offline: boolean): OrderDto {
  const { attempt } = draft;
  return {
    id: attempt.orderId,
    branch_id: draft.branchId,
    service_mode: draft.serviceMode,
    table_session_id: draft.tableSessionId,
    status: 'confirmed',
    order_number: null,
    // The branch's calendar date, as the back end dates the same order.
    business_date: businessDateOf(attempt.occurredAt),
    client_reference: offline ? OFFLINE_ORDER_REFERENCE : null,
    is_test: false,
    version: draft.lines.length + 2,
    subtotal_minor: draft.totalMinor,
    discount_minor: 0,
    total_minor: draft.totalMinor,
    created_at: attempt.occurredAt,
    confirmed_at: attempt.occurredAt,
    lines: [],
    batches: [],
  };
}

export type Tender =
  | { method: 'cash'; amount_minor: number; tendered_minor: number }
  | { method: 'card_external'; amount_minor: number; card_reference?: string };

export interface Settlement {
  branchId: string;
  deviceId: string | null;
  attempt: SettleAttempt;
  shiftId: string;
  /** The paid orders' ids, in the sheet's order. */
  orderIds: readonly string[];
  tableSessionId: string | null;
  tender: Tender;
}

export function tenderOf(
  method: 'cash' | 'card_external',
  amountMinor: number,
  tenderedMinor: number | null,
  cardReference: string | null,
): Tender {
  if (method === 'cash') return { method, amount_minor: amountMinor, tendered_minor: tenderedMinor ?? amountMinor };
  return cardReference ? { method, amount_minor: amountMinor, card_reference: cardReference } : { method, amount_minor: amountMinor };
}

/** The payment's table session: the one value every order shares (possibly none), else none. */
export function sharedTableSession(orders: readonly Pick<OrderDto, 'table_session_id'>[]): string | null {
  const values = new Set(orders.map((o) => o.table_session_id ?? null));
  return values.size === 1 ? [...values][0]! : null;
}

/** The online settlement command; kind "final" also for several orders. */
export function settlementCommand(settlement: Settlement): Record<string, unknown> {
  return {
    command_id: settlement.attempt.commandId,
    shift_id: settlement.shiftId,
    device_id: settlement.deviceId,
    kind: 'final',
    order_ids: [...settlement.orderIds],
    ...(settlement.tableSessionId ? { table_session_id: settlement.tableSessionId } : {}),
    tenders: [settlement.tender],
  };
}

/** The offline cash payment: one "payment.settle" input whose aggregate is the first paid order. */
export function settleOutboxInput(settlement: Settlement & { deviceId: string }): OutboxInput {
  return {
    command_id: settlement.attempt.commandId,
    command_type: 'payment.settle',
    schema_version: 1,
    branch_id: settlement.branchId,
    device_id: settlement.deviceId,
    aggregate_id: settlement.orderIds[0] ?? null,
    occurred_at: settlement.attempt.occurredAt,
    payload: {
      shift_id: settlement.shiftId,
      kind: 'final',
      order_ids: [...settlement.orderIds],
      ...(settlement.tableSessionId ? { table_session_id: settlement.tableSessionId } : {}),
      tenders: [settlement.tender],
    },
  };
}

/** Refuses a settlement the back end's rules would refuse, before it is sent or queued. */
export function checkSettlement(settlement: Settlement): void {
  if (!SettleOrdersCommand.safeParse(settlementCommand(settlement)).success) {
    throw new UserFacingError(BY_CODE.VALIDATION_FAILED);
  }
}

/** Whether the grant's permissions hold every key asked for. */
export function grantAllows(grant: SignedOfflineStaffGrant | null, keys: readonly Permission[]): boolean {
  const held = grant?.payload.permissions ?? [];
  return keys.every((key) => held.includes(key));
}

/**
 * A failure that certainly changed nothing: an answer below 500 (or a local refusal) from the
 * back end, or the POS's own refusal. Anything else (no answer, a time-out, a 5xx) may have been
 * applied, and the screen never assumes that it was not.
 */
export function isDefiniteRefusal(error: unknown): boolean {
  if (error instanceof UserFacingError) return true;
  return error instanceof ApiError && error.code !== NETWORK_CODE && error.status < 500;
}

export const orderLabel = (order: Pick<OrderDto, 'order_number'> | null | undefined): string =>
  order?.order_number != null ? `طلب #${order.order_number}` : ORDER_TEXTS.newOrder;

export const settleLabel = (orders: readonly Pick<OrderDto, 'order_number'>[]): string =>
  orders.length > 1 ? `تحصيل ${orders.length} طلبات` : `تحصيل ${orderLabel(orders[0])}`;
