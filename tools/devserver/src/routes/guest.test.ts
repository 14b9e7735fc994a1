import { randomUUID } from 'node:crypto';
import { GuestActivityDto } from '@morvat/domain/contracts/guest-table';
import { OrderDto } from '@morvat/domain/contracts/orders';
import { describe, expect, it } from 'vitest';
import { BRANCH, CASHIER, product, TestClient, useLoopbackDevServer, WAITER } from '../testing.ts';
import { seed } from '../state.ts';

const server = useLoopbackDevServer();
const TABLE = seed.tables[0]!.id;
const MIN = 60_000;

async function till(staff = CASHIER, switches = { table_calls_enabled: true, qr_ordering_enabled: true }) {
  const t = new TestClient(server);
  await t.call('POST', '/__test/branch', switches);
  await t.openTerminal(staff);
  return t;
}

const activity = (t: TestClient, etag?: string) =>
  t.call('GET', `/v1/branches/${BRANCH}/guest-activity`, undefined, etag ? { 'if-none-match': etag } : {});

const espresso = product('إسبريسو');
const latte = product('لاتيه');
const item = (p: typeof espresso, quantity = 1) => ({ product_id: p.id, variant_id: p.variants[0]!.id, option_ids: [], quantity });

async function guestRequest(t: TestClient, items = [item(espresso, 2), item(latte)], expires_in_ms?: number) {
  return (await t.call('POST', '/__test/guest/request', { table_id: TABLE, items, expires_in_ms })).json.request.id as string;
}

const accept = (t: TestClient, requestId: string, body: Record<string, unknown> = {}) =>
  t.call('POST', `/v1/guest-order-requests/${requestId}/accept`, { command_id: randomUUID(), order_id: randomUUID(), ...body });

describe('guest activity', () => {
  it('lists the live calls and requests with the server time, tagged; unchanged reads answer 304', async () => {
    const t = await till();
    await t.call('POST', '/__test/guest/call', { table_id: TABLE, kind: 'waiter' });
    await guestRequest(t);
    const first = await activity(t);
    expect(first.status).toBe(200);
    const body = GuestActivityDto.parse(first.json);
    expect([body.calls.length, body.requests.length]).toEqual([1, 1]);
    expect(Date.parse(body.calls[0]!.expires_at) - Date.parse(body.calls[0]!.created_at)).toBe(15 * MIN);
    expect(Date.parse(body.requests[0]!.expires_at) - Date.parse(body.requests[0]!.created_at)).toBe(10 * MIN);
    const etag = first.headers.get('etag')!;
    expect((await activity(t, etag)).status).toBe(304);
    await t.call('POST', '/__test/guest/call', { table_id: TABLE, kind: 'bill' });
    expect((await activity(t, etag)).status).toBe(200);
  });

  it('follows the server clock: a shifted clock expires items and moves server_time', async () => {
    const t = await till();
    await t.call('POST', '/__test/guest/call', { table_id: TABLE, kind: 'waiter', expires_in_ms: 5 * MIN });
    await t.call('POST', '/__test/clock', { shift_ms: 7 * MIN });
    const body = GuestActivityDto.parse((await activity(t)).json);
    expect(body.calls).toEqual([]);
    expect(Date.parse(body.server_time) - Date.now()).toBeGreaterThan(6 * MIN);
  });

  it.each([
    ['calls only without the ordering switch', { table_calls_enabled: true, qr_ordering_enabled: false }, CASHIER, 200, [1, 0]],
    ['requests only without the calls switch', { table_calls_enabled: false, qr_ordering_enabled: true }, WAITER, 200, [0, 1]],
    ['403 with neither switch', { table_calls_enabled: false, qr_ordering_enabled: false }, CASHIER, 403, null],
  ])('%s', async (_, switches, staff, status, counts) => {
    const t = await till(staff, switches);
    await t.call('POST', '/__test/guest/call', { table_id: TABLE, kind: 'waiter' });
    await guestRequest(t);
    const reply = await activity(t);
    expect(reply.status).toBe(status);
    if (counts) expect([reply.json.calls.length, reply.json.requests.length]).toEqual(counts);
  });

  it('answers 403 while the forbid hook is on', async () => {
    const t = await till();
    await t.call('POST', '/__test/guest/forbid', { on: true });
    expect((await activity(t)).status).toBe(403);
    await t.call('POST', '/__test/guest/forbid', { on: false });
    expect((await activity(t)).status).toBe(200);
  });
});

describe('answering a call', () => {
  it('acknowledges once; another command finds it handled, a replay gets the first answer', async () => {
    const t = await till();
    const callId = (await t.call('POST', '/__test/guest/call', { table_id: TABLE, kind: 'waiter' })).json.call.id;
    const command = { command_id: randomUUID() };
    expect((await t.call('POST', `/v1/table-calls/${callId}/acknowledge`, command)).status).toBe(200);
    expect((await t.call('POST', `/v1/table-calls/${callId}/acknowledge`, command)).status).toBe(200);
    const again = await t.call('POST', `/v1/table-calls/${callId}/acknowledge`, { command_id: randomUUID() });
    expect([again.status, again.json.error.code]).toEqual([409, 'TABLE_CALL_HANDLED']);
    expect((await activity(t)).json.calls).toEqual([]);
  });
});

describe('accepting a request', () => {
  it('drafts a guest order priced by the back end on the table session, and confirms it', async () => {
    const t = await till();
    const requestId = await guestRequest(t);
    const reply = await accept(t, requestId);
    expect(reply.status).toBe(201);
    const draft = OrderDto.parse(reply.json.order);
    expect(reply.json.request_id).toBe(requestId);
    expect(draft).toMatchObject({ source: 'qr', status: 'draft', service_mode: 'dine_in', total_minor: 2 * 4500 + 5500 });
    const sessions = (await t.call('GET', `/v1/branches/${BRANCH}/table-sessions`)).json.table_sessions;
    expect(sessions.map((s: { id: string; table_id: string }) => [s.id, s.table_id])).toEqual([[draft.table_session_id, TABLE]]);
    expect((await activity(t)).json.requests).toEqual([]);

    const confirm = await t.call('POST', '/v1/orders/commands', {
      schema_version: 1, branch_id: BRANCH, device_id: t.deviceId, occurred_at: new Date().toISOString(),
      aggregate_id: draft.id, command_id: randomUUID(), type: 'order.confirm', expected_version: draft.version,
      payload: { expected_total_minor: draft.total_minor },
    });
    expect(confirm.status).toBe(200);
    expect(confirm.json.order).toMatchObject({ status: 'confirmed', source: 'qr', table_session_id: draft.table_session_id });
  });

  it('keeps only the given lines', async () => {
    const t = await till();
    const requestId = await guestRequest(t);
    const draft = (await accept(t, requestId, { line_indexes: [1] })).json.order;
    expect(draft.lines.map((l: { product_name: string }) => l.product_name)).toEqual(['لاتيه']);
  });

  it('refuses a whole accept with a stopped line, writing nothing, and takes the rest alone', async () => {
    const t = await till();
    const requestId = await guestRequest(t);
    await t.call('POST', '/__test/catalog', { product_id: latte.id, available: false });
    const refused = await accept(t, requestId);
    expect([refused.status, refused.json.error.code]).toEqual([409, 'PRODUCT_UNAVAILABLE']);
    expect((await t.call('GET', '/__test/state')).json.orders).toEqual([]);
    expect((await activity(t)).json.requests).toHaveLength(1);
    expect((await accept(t, requestId, { line_indexes: [0] })).status).toBe(201);
  });

  it('replays a lost answer by command id: one draft; a new command finds the request decided', async () => {
    const t = await till();
    const requestId = await guestRequest(t);
    const command = { command_id: randomUUID(), order_id: randomUUID() };
    const first = await t.call('POST', `/v1/guest-order-requests/${requestId}/accept`, command);
    const replay = await t.call('POST', `/v1/guest-order-requests/${requestId}/accept`, command);
    expect(replay.json).toEqual(first.json);
    const other = await accept(t, requestId);
    expect([other.status, other.json.error.code]).toEqual([409, 'GUEST_REQUEST_DECIDED']);
    expect((await t.call('GET', '/__test/state')).json.orders).toHaveLength(1);
  });

  it.each([
    ['an extra member', { extra: 1 }],
    ['repeated indexes', { line_indexes: [0, 0] }],
    ['an index past the lines', { line_indexes: [5] }],
  ])('refuses %s', async (_, body) => {
    const t = await till();
    const requestId = await guestRequest(t);
    const reply = await accept(t, requestId, body);
    expect([reply.status, reply.json.error.code]).toEqual([422, 'VALIDATION_FAILED']);
  });

  it('finds an expired request decided', async () => {
    const t = await till();
    const requestId = await guestRequest(t, undefined, 1000);
    await t.call('POST', '/__test/clock', { shift_ms: 2000 });
    const reply = await accept(t, requestId);
    expect([reply.status, reply.json.error.code]).toEqual([409, 'GUEST_REQUEST_DECIDED']);
  });
});

describe('rejecting a request', () => {
  it('rejects with a reason once; after that the request is decided', async () => {
    const t = await till();
    const requestId = await guestRequest(t);
    const reject = (command_id = randomUUID()) =>
      t.call('POST', `/v1/guest-order-requests/${requestId}/reject`, { command_id, reason: 'unclear' });
    expect((await reject()).status).toBe(204);
    const again = await reject();
    expect([again.status, again.json.error.code]).toEqual([409, 'GUEST_REQUEST_DECIDED']);
    expect((await accept(t, requestId)).json.error.code).toBe('GUEST_REQUEST_DECIDED');
  });
});
