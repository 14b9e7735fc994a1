// A test double of the back end at the HTTP level, for the order, payment, receipt, shift, table
// session, availability, health and synchronisation paths the cashier workspace uses. It applies each command id
// once and answers a replay with the first answer, like the real one, and fails requests in the
// ways a real network does: unreachable before anything happened, answer lost after applying, a
// refusal with a status and code, or an answer held until the test releases it.

import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { SyncOperationDto } from '@morvat/domain/contracts/sync';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { setPlatform, type PlatformHttpResponse } from '../../../platform/platform.ts';
import { FakeHttpBackEnd, json, refusal, type Fault, type Recorded } from './fake-http.ts';

export type { Fault, Recorded };

export const BRANCH = '11111111-1111-4111-8111-111111111111';
export const DEVICE = '22222222-2222-4222-8222-222222222222';
export const SHIFT = '33333333-3333-4333-8333-333333333333';


export function openShift(version = 1): ShiftDto {
  return {
    id: SHIFT,
    branch_id: BRANCH,
    device_id: DEVICE,
    cashier_user_id: 'u1',
    opened_by: 'u1',
    opened_at: '2026-07-01T08:00:00.000Z',
    opening_float_minor: 50000,
    status: 'open',
    closed_at: null,
    closed_by: null,
    counted_minor: null,
    expected_minor: null,
    variance_minor: null,
    variance_reason: null,
    version,
    summary: {
      opening_float_minor: 50000,
      cash_sales_minor: 0,
      cash_refunds_minor: 0,
      pay_in_minor: 0,
      pay_out_minor: 0,
      expected_minor: 50000,
    },
    movements: [],
  };
}

export class FakePosBackEnd extends FakeHttpBackEnd {
  readonly orders = new Map<string, OrderDto>();
  readonly settlements = new Map<string, { id: string; kind: string; order_ids: string[]; command: Record<string, unknown> }>();
  readonly receipts = new Map<string, Record<string, unknown>>();
  readonly operations = new Map<string, SyncOperationDto>();
  /** How often each command id changed state (a replay must not). */
  readonly applied = new Map<string, number>();
  healthAnswer: PlatformHttpResponse = json(200, { status: 'ok' });
  shift: ShiftDto | null = openShift();
  tableSessions: unknown[] = [];
  /** The value each availability change set, by "{kind}:{id}". */
  readonly availability = new Map<string, boolean>();
  private readonly answers = new Map<string, PlatformHttpResponse>();
  private nextOrderNumber = 1;

  count(path: string, method = 'POST'): number {
    return this.requests.filter((r) => r.method === method && r.path.startsWith(path)).length;
  }

  commandTypes(): string[] {
    return this.requests.filter((r) => r.path === '/v1/orders/commands').map((r) => String(r.body?.['type']));
  }

  private once(commandId: unknown, apply: () => PlatformHttpResponse): PlatformHttpResponse {
    const key = String(commandId);
    const known = this.answers.get(key);
    if (known) return known;
    const answer = apply();
    if (answer.status < 300) {
      this.answers.set(key, answer);
      this.applied.set(key, (this.applied.get(key) ?? 0) + 1);
    }
    return answer;
  }

  protected route({ method, path, body = {} }: Recorded): PlatformHttpResponse {
    const [bare, query = ''] = path.split('?');
    const parts = bare!.split('/').filter(Boolean).map(decodeURIComponent);
    if (method === 'GET' && bare === '/health') return this.healthAnswer;
    if (method === 'POST' && bare === '/v1/orders/commands') return this.once(body['command_id'], () => this.orderCommand(body));
    if (method === 'GET' && parts[1] === 'orders' && parts[3] === 'settlements') {
      const settlements = [...this.settlements.values()].filter((x) => x.order_ids.includes(parts[2]!));
      return json(200, { settlements: settlements.map((x) => ({ id: x.id, kind: x.kind })) });
    }
    if (method === 'GET' && parts[1] === 'settlements' && parts[3] === 'receipt') {
      const receipt = this.receipts.get(parts[2]!);
      return receipt ? json(200, { receipt }) : refusal(404, 'NOT_FOUND');
    }
    if (method === 'GET' && parts[1] === 'orders' && parts.length === 3) {
      const order = this.orders.get(parts[2]!);
      return order ? json(200, { order }) : refusal(404, 'NOT_FOUND');
    }
    if (parts[1] === 'branches' && parts[3] === 'settlements' && method === 'POST') {
      return this.once(body['command_id'], () => this.settle(body));
    }
    if (parts[1] === 'branches' && parts[3] === 'table-sessions' && method === 'GET') {
      return json(200, { table_sessions: this.tableSessions });
    }
    if (parts[1] === 'branches' && parts[3] === 'table-sessions' && method === 'POST') {
      return this.once(body['command_id'], () => this.openTable(body));
    }
    if (parts[1] === 'table-sessions' && parts[3] === 'close' && method === 'POST') {
      return this.once(body['command_id'], () => this.closeTable(parts[2]!, body));
    }
    if ((parts[1] === 'products' || parts[1] === 'modifier-options') && parts[3] === 'availability' && method === 'POST') {
      return this.once(body['command_id'], () => {
        this.availability.set(`${parts[1] === 'products' ? 'product' : 'option'}:${parts[2]}`, body['available'] === true);
        return json(200, { id: parts[2], available: body['available'] });
      });
    }
    if (parts[1] === 'branches' && parts[3] === 'shifts' && method === 'POST') {
      return this.once(body['command_id'], () => {
        this.shift = { ...openShift(), opening_float_minor: Number(body['opening_float_minor']) };
        return json(201, { shift: this.shift });
      });
    }
    if (parts[1] === 'shifts' && parts[3] === 'cash-movements') {
      return this.once(body['command_id'], () => {
        if (!this.shift) return refusal(409, 'SHIFT_CLOSED');
        this.shift = { ...this.shift, version: this.shift.version + 1 };
        return json(201, { shift: this.shift });
      });
    }
    if (parts[1] === 'shifts' && parts[3] === 'close') {
      return this.once(body['command_id'], () => {
        if (!this.shift || body['expected_version'] !== this.shift.version) return refusal(409, 'VERSION_CONFLICT');
        const closed = { ...this.shift, status: 'closed' as const };
        this.shift = null;
        return json(200, { shift: closed });
      });
    }
    if (parts[1] === 'branches' && parts[3] === 'sync' && parts[4] === 'push') return this.push(body);
    if (parts[1] === 'branches' && parts[3] === 'sync' && parts[4] === 'operations') {
      const op = this.operations.get(parts[5]!);
      return op && query.startsWith('device_id=') ? json(200, { operation: op }) : refusal(404, 'NOT_FOUND');
    }
    return refusal(404, 'NOT_FOUND');
  }

  private openTable(body: Record<string, unknown>): PlatformHttpResponse {
    const sessions = this.tableSessions as TableSessionDto[];
    const held = sessions.find((s) => s.table_id === body['table_id']);
    if (held) return json(200, { table_session: held });
    const session: TableSessionDto = {
      id: `session-${sessions.length + 1}`,
      branch_id: BRANCH,
      table_id: String(body['table_id']),
      status: 'open',
      opened_at: '2026-07-01T09:00:00.000Z',
      opened_by: 'u1',
      closed_at: null,
      closed_by: null,
      version: 1,
    };
    sessions.push(session);
    return json(201, { table_session: session });
  }

  private closeTable(sessionId: string, body: Record<string, unknown>): PlatformHttpResponse {
    const sessions = this.tableSessions as TableSessionDto[];
    const session = sessions.find((s) => s.id === sessionId);
    if (!session) return refusal(404, 'NOT_FOUND');
    if (session.version !== body['expected_version']) return refusal(409, 'VERSION_CONFLICT');
    const open = [...this.orders.values()].some(
      (o) => o.table_session_id === sessionId && (o.status === 'confirmed' || o.status === 'draft'),
    );
    if (open) return refusal(409, 'TABLE_SESSION_NOT_EMPTY');
    this.tableSessions = sessions.filter((s) => s !== session);
    return json(200, { table_session: { ...session, status: 'closed', version: session.version + 1 } });
  }

  private orderCommand(body: Record<string, unknown>): PlatformHttpResponse {
    const id = String(body['aggregate_id']);
    const type = body['type'];
    const payload = (body['payload'] ?? {}) as Record<string, unknown>;
    const known = this.orders.get(id);
    if (type === 'order.create_draft') {
      if (known) return refusal(409, 'VERSION_CONFLICT');
      this.orders.set(id, {
        id,
        branch_id: String(body['branch_id']),
        service_mode: payload['service_mode'] as OrderDto['service_mode'],
        table_session_id: (payload['table_session_id'] as string | null) ?? null,
        status: 'draft',
        order_number: null,
        business_date: '2026-07-01',
        client_reference: null,
        is_test: false,
        version: 1,
        subtotal_minor: 0,
        discount_minor: 0,
        total_minor: 0,
        created_at: String(body['occurred_at']),
        confirmed_at: null,
        lines: [],
        batches: [],
      });
      return json(200, { order: this.orders.get(id) });
    }
    if (!known || known.version !== body['expected_version']) return refusal(409, 'VERSION_CONFLICT');
    if (type === 'order.add_line') {
      const order = { ...known, version: known.version + 1 };
      this.orders.set(id, order);
      return json(200, { order });
    }
    const total = Number(payload['expected_total_minor']);
    const order: OrderDto = {
      ...known,
      status: 'confirmed',
      order_number: this.nextOrderNumber++,
      version: known.version + 1,
      subtotal_minor: total,
      total_minor: total,
      confirmed_at: String(body['occurred_at']),
    };
    this.orders.set(id, order);
    return json(200, { order });
  }

  private settle(body: Record<string, unknown>): PlatformHttpResponse {
    const orderIds = body['order_ids'] as string[];
    for (const id of orderIds) {
      const order = this.orders.get(id);
      if (!order || order.status !== 'confirmed') return refusal(409, 'INVALID_ORDER_STATE');
    }
    for (const id of orderIds) this.orders.set(id, { ...this.orders.get(id)!, status: 'completed' });
    const n = this.settlements.size + 1;
    const settlement = { id: `settlement-${n}`, kind: String(body['kind'] ?? 'final'), order_ids: orderIds, command: body };
    this.settlements.set(settlement.id, settlement);
    const tender = (body['tenders'] as Array<Record<string, number>>)[0]!;
    this.receipts.set(settlement.id, {
      id: `receipt-${n}`,
      branch_id: BRANCH,
      settlement_id: settlement.id,
      receipt_number: n,
      business_date: '2026-07-01',
      content: {
        total_minor: tender['amount_minor'],
        payments: [{ ...tender, change_minor: (tender['tendered_minor'] ?? tender['amount_minor']!) - tender['amount_minor']! }],
      },
      issued_at: '2026-07-01T10:00:00.000Z',
    });
    return json(201, { settlement: { id: settlement.id } });
  }

  private push(body: Record<string, unknown>): PlatformHttpResponse {
    const operations = body['operations'] as Array<Record<string, unknown>>;
    const results = operations.map((op) => {
      const commandId = String(op['command_id']);
      const known = this.operations.get(commandId);
      if (known) return { command_id: commandId, status: known.status, result_code: known.result_code, replayed: true, response_body: null };
      this.applied.set(commandId, (this.applied.get(commandId) ?? 0) + 1);
      this.operations.set(commandId, {
        id: `op-${this.operations.size + 1}`,
        branch_id: BRANCH,
        device_id: String(body['device_id']),
        command_id: commandId,
        command_type: String(op['command_type']),
        schema_version: 1,
        actor_user_id: 'u1',
        aggregate_id: (op['aggregate_id'] as string | null) ?? null,
        occurred_at: String(op['occurred_at']),
        received_at: new Date(0).toISOString(),
        status: 'accepted',
        result_code: 'OK',
        response_body: null,
        resolution: null,
        resolved_at: null,
        resolved_by: null,
      });
      return { command_id: commandId, status: 'accepted', result_code: 'OK', replayed: false, response_body: null };
    });
    return json(200, { results });
  }
}

/**
 * A fresh back end as the platform's transport before each test of the file (handed to `onFresh`),
 * and after each the rendered trees unmounted and the platform taken away.
 */
export function useFakePosBackEnd(onFresh: (back: FakePosBackEnd) => void): void {
  beforeEach(() => {
    const back = new FakePosBackEnd();
    setPlatform(back.platform());
    onFresh(back);
  });
  afterEach(() => {
    cleanup();
    setPlatform(null);
  });
}
