// A test double of the back end's guest paths at the HTTP level: the activity read with its ETag,
// acknowledge, accept, reject, the draft's confirm, and the orders and table sessions re-reads.
// Each command id is applied once (a replay answers the first answer); faults fail the next
// matching requests like a network or a refusal would, or hold them until released.
import type { GuestOrderRequestDto, TableCallDto } from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import type { PlatformHttpResponse } from '../../../platform/platform.ts';
import { FakeHttpBackEnd, json, refusal, type Fault, type Recorded } from './fake-http.ts';
import { order } from './records.ts';

export type GuestFault = Fault;
export type GuestRecorded = Recorded;

export class FakeGuestBackEnd extends FakeHttpBackEnd {
  calls: TableCallDto[] = [];
  guestRequests: GuestOrderRequestDto[] = [];
  serverTime = '2026-07-01T12:00:00.000Z';
  orders: OrderDto[] = [];
  tableSessions: TableSessionDto[] = [];
  private readonly answers = new Map<string, PlatformHttpResponse>();
  private etagCount = 0;
  private lastActivity = '';

  sent(path: string): GuestRecorded[] {
    return this.requests.filter((r) => r.path.startsWith(path));
  }

  private once(commandId: unknown, apply: () => PlatformHttpResponse): PlatformHttpResponse {
    const key = String(commandId);
    const known = this.answers.get(key);
    if (known) return known;
    const answer = apply();
    if (answer.status < 300) this.answers.set(key, answer);
    return answer;
  }

  protected route({ method, path, ifNoneMatch, body = {} }: GuestRecorded): PlatformHttpResponse {
    const parts = path.split('/').filter(Boolean);
    if (method === 'GET' && parts[3] === 'guest-activity') {
      const text = JSON.stringify([this.calls, this.guestRequests]);
      if (text !== this.lastActivity) {
        this.lastActivity = text;
        this.etagCount += 1;
      }
      const etag = `"a${this.etagCount}"`;
      if (ifNoneMatch === etag) return { status: 304, text: '', etag };
      return json(200, { calls: this.calls, requests: this.guestRequests, server_time: this.serverTime }, etag);
    }
    if (method === 'POST' && parts[1] === 'table-calls') {
      return this.once(body['command_id'], () => {
        this.calls = this.calls.filter((c) => c.id !== parts[2]);
        return json(200, { call: { id: parts[2] } });
      });
    }
    if (method === 'POST' && parts[1] === 'guest-order-requests' && parts[3] === 'accept') {
      return this.once(body['command_id'], () => {
        const draft = order(500, { id: String(body['order_id']), source: 'qr', status: 'draft', version: 1 });
        this.orders = [draft, ...this.orders];
        this.guestRequests = this.guestRequests.filter((r) => r.id !== parts[2]);
        return json(201, { order: draft, request_id: parts[2] });
      });
    }
    if (method === 'POST' && parts[1] === 'guest-order-requests' && parts[3] === 'reject') {
      return this.once(body['command_id'], () => {
        this.guestRequests = this.guestRequests.filter((r) => r.id !== parts[2]);
        return { status: 204, text: '' };
      });
    }
    if (method === 'POST' && path === '/v1/orders/commands') {
      return this.once(body['command_id'], () => {
        const draft = this.orders.find((o) => o.id === body['aggregate_id']);
        if (!draft) return refusal(404, 'NOT_FOUND');
        const confirmed = { ...draft, status: 'confirmed', version: draft.version + 1 };
        this.orders = this.orders.map((o) => (o.id === draft.id ? confirmed : o));
        return json(200, { order: confirmed });
      });
    }
    if (method === 'GET' && parts[3] === 'orders') return json(200, { orders: this.orders });
    if (method === 'GET' && parts[3] === 'table-sessions') return json(200, { table_sessions: this.tableSessions });
    return refusal(404, 'NOT_FOUND');
  }
}
