// The back-end calls of the guest activity: the branch's open calls and pending requests (a
// conditional read), answering a call, accepting or rejecting a request, confirming the draft an
// accepted request made, and the re-reads of the branch's orders and table sessions.
import {
  GuestOrderRequestDto,
  TableCallDto,
  type GuestActivityDto,
  type GuestRejectReason,
} from '@morvat/domain/contracts/guest-table';
import { OrderDto } from '@morvat/domain/contracts/orders';
import { TableSessionDto } from '@morvat/domain/contracts/tables';
import { member, validItems } from '../lib/valid-items.ts';
import { api, ApiError, apiGetIfChanged, type ConditionalResult } from './client.ts';

const segment = encodeURIComponent;

/** An answer that is no activity at all is a failure; one bad call or request is left out alone. */
function activityOf(value: unknown): GuestActivityDto {
  const calls = member(value, 'calls');
  const requests = member(value, 'requests');
  const serverTime = member(value, 'server_time');
  if (!Array.isArray(calls) || !Array.isArray(requests)) throw new ApiError(200, 'INTERNAL', 'Unexpected response');
  return {
    calls: validItems(TableCallDto, calls),
    requests: validItems(GuestOrderRequestDto, requests),
    server_time: typeof serverTime === 'string' ? serverTime : '',
  };
}

export async function fetchGuestActivity(
  branchId: string,
  etag: string | null,
  signal?: AbortSignal,
): Promise<ConditionalResult<GuestActivityDto>> {
  const answer = await apiGetIfChanged<unknown>(
    `/v1/branches/${segment(branchId)}/guest-activity`,
    etag,
    signal ? { signal } : {},
  );
  return answer.changed ? { changed: true, data: activityOf(answer.data), etag: answer.etag } : answer;
}

export async function acknowledgeTableCall(callId: string, commandId: string): Promise<void> {
  await api('POST', `/v1/table-calls/${segment(callId)}/acknowledge`, { command_id: commandId });
}

export interface AcceptBody {
  order_id: string;
  line_indexes?: number[];
}

/** The draft order that accepting created. */
export async function acceptGuestOrder(requestId: string, commandId: string, body: AcceptBody): Promise<OrderDto> {
  const answer = await api<unknown>('POST', `/v1/guest-order-requests/${segment(requestId)}/accept`, {
    command_id: commandId,
    ...body,
  });
  return orderOf(answer);
}

export async function rejectGuestOrder(requestId: string, commandId: string, reason: GuestRejectReason): Promise<void> {
  await api('POST', `/v1/guest-order-requests/${segment(requestId)}/reject`, { command_id: commandId, reason });
}

/** The draft confirmed by the ordinary order command; the confirmed order. */
export async function confirmDraftOrder(command: Record<string, unknown>): Promise<OrderDto> {
  return orderOf(await api<unknown>('POST', '/v1/orders/commands', command));
}

function orderOf(answer: unknown): OrderDto {
  const parsed = OrderDto.safeParse(member(answer, 'order'));
  if (!parsed.success) throw new ApiError(200, 'INTERNAL', 'Unexpected response');
  return parsed.data;
}

export async function fetchBranchOrders(branchId: string): Promise<OrderDto[]> {
  const answer = await api<unknown>('GET', `/v1/branches/${segment(branchId)}/orders`);
  return validItems(OrderDto, member(answer, 'orders'));
}

export async function fetchTableSessions(branchId: string): Promise<TableSessionDto[]> {
  const answer = await api<unknown>('GET', `/v1/branches/${segment(branchId)}/table-sessions`);
  return validItems(TableSessionDto, member(answer, 'table_sessions'));
}
