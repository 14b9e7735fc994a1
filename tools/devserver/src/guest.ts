// Guests at the tables: the branch's two guest switches, the calls and order requests the guests'
// phones would send (here the test hooks make them), and the staff's answers.
//
// Invariants: a call is open until acknowledged or expired (15 minutes by default), a request
// pending until accepted, rejected or expired (10 minutes); expiry is judged by the back end's
// clock, so a shifted clock expires them. Accepting writes nothing unless every kept line can be
// priced now; it creates one draft order ("qr") on the table's open session, or on a new one.
import { randomUUID } from 'node:crypto';
import { businessDateOf } from '@morvat/domain/business-date';
import {
  acceptedLines,
  GUEST_REQUEST_TTL_MINUTES,
  TABLE_CALL_TTL_MINUTES,
  type AcceptGuestOrderCommand,
  type GuestOrderItem,
  type GuestOrderRequestDto,
  type GuestRejectReason,
  type TableCallDto,
  type TableCallKind,
} from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { addMinor } from '@morvat/domain/money';
import { requirePermission, type Actor } from './access.ts';
import { ApiFailure, fail } from './http.ts';
import { pricedLine } from './orders.ts';
import type { GuestCall, GuestRequest } from './guest-book.ts';
import type { DevState, StoredOrder } from './state.ts';
import { openTableSession } from './table-sessions.ts';

export const CALL_PERMISSION = 'table_call.respond';
export const REQUEST_PERMISSION = 'order.create';
const MINUTE_MS = 60_000;

const isLive = (expiresAt: string, now: Date) => Date.parse(expiresAt) > now.getTime();
const expiry = (now: Date, ms: number) => new Date(now.getTime() + ms).toISOString();

const publicCall = ({ status: _, ...call }: GuestCall): TableCallDto => call;
const publicRequest = ({ status: _s, reason: _r, order_id: _o, ...request }: GuestRequest): GuestOrderRequestDto => request;

export function newCall(state: DevState, tableId: string, kind: TableCallKind, now: Date, expiresInMs?: number): TableCallDto {
  const call: GuestCall = {
    id: randomUUID(),
    table_id: tableId,
    kind,
    created_at: now.toISOString(),
    expires_at: expiry(now, expiresInMs ?? TABLE_CALL_TTL_MINUTES * MINUTE_MS),
    status: 'open',
  };
  state.guest.calls.set(call.id, call);
  return publicCall(call);
}

export function newRequest(
  state: DevState,
  tableId: string,
  items: GuestOrderItem[],
  now: Date,
  expiresInMs?: number,
): GuestOrderRequestDto {
  const request: GuestRequest = {
    id: randomUUID(),
    table_id: tableId,
    items,
    created_at: now.toISOString(),
    expires_at: expiry(now, expiresInMs ?? GUEST_REQUEST_TTL_MINUTES * MINUTE_MS),
    status: 'pending',
    reason: null,
    order_id: null,
  };
  state.guest.requests.set(request.id, request);
  return publicRequest(request);
}

/** What the actor may see: calls with the call switch and its permission, requests likewise. */
export function guestAccessOf(state: DevState, actor: Actor): { calls: boolean; requests: boolean } {
  const { features } = state.guest;
  return {
    calls: features.table_calls_enabled && actor.permissions.has(CALL_PERMISSION),
    requests: features.qr_ordering_enabled && actor.permissions.has(REQUEST_PERMISSION),
  };
}

/** The open calls and pending requests not expired, oldest first; FORBIDDEN with neither access. */
export function guestActivity(state: DevState, actor: Actor, now: Date): { calls: TableCallDto[]; requests: GuestOrderRequestDto[] } {
  const access = guestAccessOf(state, actor);
  if (state.guest.forbidden || (!access.calls && !access.requests)) fail(403, 'FORBIDDEN', 'guest activity is not open to you');
  const calls = access.calls
    ? [...state.guest.calls.values()].filter((c) => c.status === 'open' && isLive(c.expires_at, now)).map(publicCall)
    : [];
  const requests = access.requests
    ? [...state.guest.requests.values()].filter((r) => r.status === 'pending' && isLive(r.expires_at, now)).map(publicRequest)
    : [];
  return { calls, requests };
}

function requireCallsOn(state: DevState, actor: Actor): void {
  if (!state.guest.features.table_calls_enabled) fail(403, 'FORBIDDEN', 'table calls are off');
  requirePermission(actor, CALL_PERMISSION);
}

function requireOrderingOn(state: DevState, actor: Actor): void {
  if (!state.guest.features.qr_ordering_enabled) fail(403, 'FORBIDDEN', 'ordering from the table is off');
  requirePermission(actor, REQUEST_PERMISSION);
}

/** Answering a call: TABLE_CALL_HANDLED once answered elsewhere or expired. */
export function acknowledgeCall(state: DevState, callId: string, actor: Actor, now: Date): TableCallDto {
  requireCallsOn(state, actor);
  const call = state.guest.calls.get(callId) ?? fail(404, 'NOT_FOUND', 'table call not found');
  if (call.status !== 'open' || !isLive(call.expires_at, now)) fail(409, 'TABLE_CALL_HANDLED', 'the call was already answered');
  call.status = 'acknowledged';
  return publicCall(call);
}

function pendingRequest(state: DevState, requestId: string, now: Date): GuestRequest {
  const request = state.guest.requests.get(requestId) ?? fail(404, 'NOT_FOUND', 'guest order request not found');
  if (request.status !== 'pending' || !isLive(request.expires_at, now)) {
    fail(409, 'GUEST_REQUEST_DECIDED', 'the request was already decided or has expired');
  }
  return request;
}

/**
 * Accepting: the kept lines priced from today's catalogue (any line that cannot be priced now is
 * PRODUCT_UNAVAILABLE, nothing written), a draft order "qr" on the table's session, the request
 * accepted.
 */
export function acceptRequest(
  state: DevState,
  requestId: string,
  command: AcceptGuestOrderCommand,
  actor: Actor,
  now: Date,
): OrderDto {
  requireOrderingOn(state, actor);
  const request = pendingRequest(state, requestId, now);
  if (command.line_indexes?.some((i) => i >= request.items.length)) {
    fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path: 'line_indexes', message: 'no such line in the request' }]);
  }
  const orderId = command.order_id.toLowerCase();
  if (state.orders.has(orderId)) fail(409, 'VERSION_CONFLICT', 'an order with this id exists');
  const lines = acceptedLines(request.items, command.line_indexes).map((item) => {
    try {
      return pricedLine(state, orderId, randomUUID(), item, null);
    } catch (e) {
      if (e instanceof ApiFailure) fail(409, 'PRODUCT_UNAVAILABLE', `a line cannot be served now: ${e.message}`);
      throw e;
    }
  });
  const session = openTableSession(state, request.table_id, actor.userId, now).session;
  const total = addMinor(0, ...lines.map((l) => l.line_total_minor));
  state.lastOrderNumber += 1;
  const order: OrderDto = {
    id: orderId, branch_id: state.seed.branch.id, service_mode: 'dine_in', table_session_id: session.id,
    status: 'draft', order_number: state.lastOrderNumber, business_date: businessDateOf(now), client_reference: null,
    is_test: false, source: 'qr', version: 1 + lines.length, subtotal_minor: total, discount_minor: 0, total_minor: total,
    created_at: now.toISOString(), confirmed_at: null, lines, batches: [],
  };
  const stored: StoredOrder = { order, device_id: null, actor_user_id: actor.userId };
  state.orders.set(orderId, stored);
  request.status = 'accepted';
  request.order_id = orderId;
  return order;
}

export function rejectRequest(state: DevState, requestId: string, reason: GuestRejectReason, actor: Actor, now: Date): void {
  requireOrderingOn(state, actor);
  const request = pendingRequest(state, requestId, now);
  request.status = 'rejected';
  request.reason = reason;
}
