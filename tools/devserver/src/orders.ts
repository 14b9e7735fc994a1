// The order aggregate: one function applies an order command, whether it came online
// (POST /v1/orders/commands) or through a sync push, so both paths keep the same rules.
//
// Invariants: a new order starts at version 1 after "order.create_draft" (which expects 0), and
// every applied command raises the version by one; a command whose expected_version differs is
// VERSION_CONFLICT and changes nothing. Prices always come from the branch's current catalogue
// (priceLine), never from the client; confirming reprices every active line.
import { randomUUID } from 'node:crypto';
import { businessDateOf } from '@morvat/domain/business-date';
import {
  assertPayableTotal, OrderTotalError, type OrderCommandEnvelope, type OrderCommandType, type OrderLineInput,
} from '@morvat/domain/contracts/orders';
import type { OrderDto, OrderLineDto } from '@morvat/domain/contracts/orders';
import { addMinor, MoneyError } from '@morvat/domain/money';
import { priceLine, PricingError } from '@morvat/domain/orders/pricing';
import type { Permission } from '@morvat/domain/permissions';
import { requirePermission, type Actor } from './access.ts';
import { ApiFailure, fail } from './http.ts';
import type { DevState, StoredOrder } from './state.ts';
import { currentSessionFor } from './table-sessions.ts';

export const ORDER_PERMISSION: Readonly<Record<OrderCommandType, Permission>> = {
  'order.create_draft': 'order.create',
  'order.add_line': 'order.create',
  'order.update_quantity': 'order.create',
  'order.remove_draft_line': 'order.create',
  'order.add_batch': 'order.create',
  'order.confirm': 'order.confirm',
  'order.cancel': 'order.cancel_item',
  'order.cancel_line': 'order.cancel_item',
};

export interface CommandContext {
  actor: Actor;
  deviceId: string | null;
  // When the work happened: the back end's clock online, the terminal's stamp for pushed work.
  at: Date;
}

// A refusal of the pricing or money rules as the API answers it.
function pricingFailure(e: unknown): never {
  if (e instanceof PricingError) {
    if (e.code === 'PRODUCT_UNAVAILABLE' || e.code === 'MODIFIER_OPTION_UNAVAILABLE') {
      return fail(409, 'PRODUCT_UNAVAILABLE', e.message);
    }
    return fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'payload', message: e.message }]);
  }
  if (e instanceof MoneyError) return fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'payload', message: e.message }]);
  throw e;
}

function pricedLine(state: DevState, orderId: string, lineId: string, input: OrderLineInput, batchId: string | null): OrderLineDto {
  try {
    const priced = priceLine(state.catalog, {
      productId: input.product_id, variantId: input.variant_id, optionIds: input.option_ids, quantity: input.quantity,
      notes: input.note,
    });
    const product = state.catalog.products.find((p) => p.id === priced.productId);
    const category = state.catalog.categories.find((c) => c.id === product?.category_id);
    const modifiersUnit = addMinor(0, ...priced.modifiers.map((m) => m.priceMinor));
    return {
      id: lineId, order_id: orderId, preparation_batch_id: batchId,
      product_id: priced.productId, variant_id: priced.variantId, category_id: category?.id ?? null,
      product_name: priced.productName, variant_name: priced.variantName, category_name: category?.name ?? null,
      unit_price_minor: priced.variantPriceMinor, modifiers_unit_minor: modifiersUnit, quantity: priced.quantity,
      line_subtotal_minor: priced.lineTotalMinor, discount_minor: 0, line_total_minor: priced.lineTotalMinor,
      note: priced.notes === '' ? null : priced.notes, status: 'active',
      modifiers: priced.modifiers.map((m) => ({
        id: randomUUID(), modifier_group_id: m.groupId, modifier_option_id: m.optionId, group_name: m.groupName,
        option_name: m.optionName, price_minor: m.priceMinor,
      })),
    };
  } catch (e) {
    return pricingFailure(e);
  }
}

// The line again at today's prices, keeping its id, batch and state.
function repriced(state: DevState, line: OrderLineDto, quantity = line.quantity): OrderLineDto {
  const input: OrderLineInput = {
    product_id: line.product_id, variant_id: line.variant_id,
    option_ids: line.modifiers.map((m) => m.modifier_option_id), quantity, ...(line.note ? { note: line.note } : {}),
  };
  return pricedLine(state, line.order_id, line.id, input, line.preparation_batch_id);
}

function withTotals(order: OrderDto): OrderDto {
  try {
    const subtotal = addMinor(0, ...order.lines.filter((l) => l.status === 'active').map((l) => l.line_total_minor));
    return { ...order, subtotal_minor: subtotal, discount_minor: 0, total_minor: subtotal };
  } catch (e) {
    return pricingFailure(e);
  }
}

function newBatch(order: OrderDto, at: Date) {
  return { id: randomUUID(), order_id: order.id, batch_number: order.batches.length + 1, status: 'queued', created_at: at.toISOString() };
}

function requireState(order: OrderDto, ...allowed: string[]): void {
  if (!allowed.includes(order.status)) fail(409, 'INVALID_ORDER_STATE', `order is ${order.status}`);
}

function requireLine(order: OrderDto, lineId: string): OrderLineDto {
  const line = order.lines.find((l) => l.id === lineId && l.status === 'active');
  return line ?? fail(404, 'NOT_FOUND', 'order line not found');
}

function freshLineId(order: OrderDto, lineId: string | undefined): string {
  if (lineId !== undefined && order.lines.some((l) => l.id === lineId)) {
    fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'payload.line_id', message: 'line_id already used' }]);
  }
  return lineId ?? randomUUID();
}

function createDraft(state: DevState, command: Extract<OrderCommandEnvelope, { type: 'order.create_draft' }>, ctx: CommandContext): OrderDto {
  const { service_mode: mode, table_session_id: tableSession } = command.payload;
  const settings = state.seed.branch.settings;
  if (!(mode === 'dine_in' ? settings.dine_in_enabled : settings.takeaway_enabled)) {
    fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'payload.service_mode', message: 'service mode is off' }]);
  }
  if (mode === 'takeaway' && (tableSession ?? null) !== null) {
    fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'payload.table_session_id', message: 'a takeaway has no table' }]);
  }
  const sessionId = mode === 'dine_in' && tableSession ? currentSessionFor(state, tableSession, ctx.actor.userId, ctx.at).id : null;
  state.lastOrderNumber += 1;
  return {
    id: command.aggregate_id, branch_id: command.branch_id, service_mode: mode, table_session_id: sessionId,
    status: 'draft', order_number: state.lastOrderNumber, business_date: businessDateOf(ctx.at),
    client_reference: command.payload.client_reference ?? null, is_test: command.payload.is_test, source: 'pos',
    version: 0, subtotal_minor: 0, discount_minor: 0, total_minor: 0, created_at: ctx.at.toISOString(),
    confirmed_at: null, lines: [], batches: [],
  };
}

// The order after the command; throws ApiFailure for a refusal (nothing changed).
function nextOrder(state: DevState, command: OrderCommandEnvelope, order: OrderDto, ctx: CommandContext): OrderDto {
  switch (command.type) {
    case 'order.create_draft':
      return order;
    case 'order.add_line': {
      requireState(order, 'draft');
      const line = pricedLine(state, order.id, freshLineId(order, command.payload.line_id), command.payload, null);
      return { ...order, lines: [...order.lines, line] };
    }
    case 'order.update_quantity': {
      requireState(order, 'draft');
      const line = repriced(state, requireLine(order, command.payload.line_id), command.payload.quantity);
      return { ...order, lines: order.lines.map((l) => (l.id === line.id ? line : l)) };
    }
    case 'order.remove_draft_line': {
      requireState(order, 'draft');
      const line = requireLine(order, command.payload.line_id);
      return { ...order, lines: order.lines.filter((l) => l.id !== line.id) };
    }
    case 'order.confirm': {
      requireState(order, 'draft');
      const active = order.lines.filter((l) => l.status === 'active');
      if (active.length === 0) fail(422, 'EMPTY_ORDER', 'an order needs at least one line');
      const batch = newBatch(order, ctx.at);
      const lines = order.lines.map((l) => (l.status === 'active' ? { ...repriced(state, l), preparation_batch_id: batch.id } : l));
      const confirmed = withTotals({ ...order, lines, batches: [...order.batches, batch] });
      try {
        assertPayableTotal(confirmed.total_minor);
      } catch (e) {
        if (e instanceof OrderTotalError) fail(409, e.code, e.message);
        throw e;
      }
      const expected = command.payload.expected_total_minor;
      if (expected !== undefined && expected !== confirmed.total_minor) {
        fail(409, 'PRICE_CHANGED', 'the order total changed', { expected_total_minor: expected, total_minor: confirmed.total_minor });
      }
      // A check confirmed on a table freed meanwhile joins the table's current session.
      const session = confirmed.table_session_id
        ? currentSessionFor(state, confirmed.table_session_id, ctx.actor.userId, ctx.at).id
        : null;
      return { ...confirmed, table_session_id: session, status: 'confirmed', confirmed_at: ctx.at.toISOString() };
    }
    case 'order.add_batch': {
      requireState(order, 'draft', 'confirmed');
      const batch = order.status === 'confirmed' ? newBatch(order, ctx.at) : null;
      const lines = [...order.lines];
      for (const input of command.payload.lines) {
        const probe = { ...order, lines };
        lines.push(pricedLine(state, order.id, freshLineId(probe, input.line_id), input, batch?.id ?? null));
      }
      return { ...order, lines, batches: batch ? [...order.batches, batch] : order.batches };
    }
    case 'order.cancel':
      requireState(order, 'draft', 'confirmed');
      return { ...order, status: 'cancelled' };
    case 'order.cancel_line': {
      requireState(order, 'draft', 'confirmed');
      const line = requireLine(order, command.payload.line_id);
      return { ...order, lines: order.lines.map((l) => (l.id === line.id ? { ...l, status: 'cancelled' as const } : l)) };
    }
  }
}

export function applyOrderCommand(state: DevState, command: OrderCommandEnvelope, ctx: CommandContext): OrderDto {
  requirePermission(ctx.actor, ORDER_PERMISSION[command.type]);
  if (command.branch_id.toLowerCase() !== state.seed.branch.id) fail(404, 'NOT_FOUND', 'branch not found');
  const held = state.orders.get(command.aggregate_id);
  let order: OrderDto;
  if (command.type === 'order.create_draft') {
    if (held) fail(409, 'VERSION_CONFLICT', `order is at version ${held.order.version}, not 0`);
    order = createDraft(state, command, ctx);
  } else {
    if (!held) return fail(404, 'NOT_FOUND', 'order not found');
    order = held.order;
    if (command.expected_version !== order.version) {
      fail(409, 'VERSION_CONFLICT', `order is at version ${order.version}, not ${command.expected_version}`);
    }
  }
  const next = withTotals(nextOrder(state, command, order, ctx));
  const stored: StoredOrder = {
    order: { ...next, version: order.version + 1 },
    device_id: held?.device_id ?? ctx.deviceId,
    actor_user_id: held?.actor_user_id ?? ctx.actor.userId,
  };
  state.orders.set(command.aggregate_id, stored);
  return stored.order;
}

// A refusal as a sync result: a command that no longer fits the order or the menu (the state
// moved on) is a conflict for the owner to decide; any other refusal rejects it.
export function syncStatusOf(failure: ApiFailure): 'rejected' | 'conflict' {
  return failure.status === 409 ? 'conflict' : 'rejected';
}
