import { randomUUID } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { BRANCH, CASHIER, MANAGER, orderCommands, product, TestClient, useLoopbackDevServer } from '../testing.ts';
import { seed } from '../state.ts';

const server = useLoopbackDevServer();
const [TABLE_1, TABLE_2] = seed.tables.map((t) => t.id);
const espresso = product('إسبريسو');
const oneEspresso = [{ product_id: espresso.id, variant_id: espresso.variants[0]!.id, quantity: 1 }];

async function till(staff = CASHIER) {
  const t = new TestClient(server);
  await t.openTerminal(staff);
  return t;
}

const openTable = (t: TestClient, tableId: string, commandId = randomUUID()) =>
  t.call('POST', `/v1/branches/${BRANCH}/table-sessions`, { command_id: commandId, table_id: tableId, device_id: t.deviceId });

async function dineIn(t: TestClient, sessionId: string) {
  let last = null;
  for (const command of orderCommands(t.deviceId, oneEspresso, 4500, randomUUID(), sessionId)) {
    last = await t.call('POST', '/v1/orders/commands', command);
  }
  return last!.json.order as { id: string; table_session_id: string | null; status: string };
}

const settle = (t: TestClient, shiftId: string, orderIds: string[], sessionId?: string) =>
  t.call('POST', `/v1/branches/${BRANCH}/settlements`, {
    command_id: randomUUID(), shift_id: shiftId, device_id: t.deviceId, kind: 'final', order_ids: orderIds,
    ...(sessionId ? { table_session_id: sessionId } : {}),
    tenders: [{ method: 'cash', amount_minor: 4500 * orderIds.length, tendered_minor: 4500 * orderIds.length }],
  });

const openList = async (t: TestClient) =>
  ((await t.call('GET', `/v1/branches/${BRANCH}/table-sessions`)).json.table_sessions as { id: string; table_id: string }[]);

describe('table sessions', () => {
  it('opens one session per table: a replayed id and a second open both answer the same one', async () => {
    const t = await till();
    const commandId = randomUUID();
    const first = await openTable(t, TABLE_1!, commandId);
    expect(first.status).toBe(201);
    const replay = await openTable(t, TABLE_1!, commandId);
    const again = await openTable(t, TABLE_1!);
    expect([replay.json.table_session.id, again.json.table_session.id]).toEqual([first.json.table_session.id, first.json.table_session.id]);
    expect((await openTable(t, randomUUID())).status).toBe(404);
    expect((await openList(t)).map((s) => s.table_id)).toEqual([TABLE_1]);
  });

  it('refuses to free a table while a check is open, closes it when asked with its version once empty', async () => {
    const t = await till();
    const session = (await openTable(t, TABLE_1!)).json.table_session;
    const order = await dineIn(t, session.id);
    expect(order).toMatchObject({ status: 'confirmed', table_session_id: session.id });
    const close = (version: number) =>
      t.call('POST', `/v1/table-sessions/${session.id}/close`, { command_id: randomUUID(), expected_version: version });
    expect((await close(1)).json.error.code).toBe('TABLE_SESSION_NOT_EMPTY');
    const cancel = { schema_version: 1, branch_id: BRANCH, device_id: t.deviceId, occurred_at: new Date().toISOString(),
      aggregate_id: order.id, command_id: randomUUID(), type: 'order.cancel', expected_version: 3, payload: { reason: 'الزبون مشي' } };
    expect((await t.call('POST', '/v1/orders/commands', cancel)).json).toMatchObject({ order: { status: 'cancelled' } });
    expect((await close(2)).json.error.code).toBe('VERSION_CONFLICT');
    expect((await close(1)).status).toBe(200);
    expect(await openList(t)).toEqual([]);
  });

  it('a settlement frees the table only when it pays every open check, and a later check opens it again', async () => {
    const t = await till();
    const shiftId = await t.openShift();
    const session = (await openTable(t, TABLE_2!)).json.table_session;
    const a = await dineIn(t, session.id);
    const b = await dineIn(t, session.id);
    expect((await settle(t, shiftId, [a.id])).status).toBe(201);
    expect((await openList(t)).map((s) => s.id)).toEqual([session.id]);
    expect((await settle(t, shiftId, [b.id], session.id)).status).toBe(201);
    expect(await openList(t)).toEqual([]);

    // A check sent for the session freed meanwhile joins the table's current one.
    const late = await dineIn(t, session.id);
    const [current] = await openList(t);
    expect(current).toMatchObject({ table_id: TABLE_2 });
    expect(late.table_session_id).toBe(current!.id);
    expect(current!.id).not.toBe(session.id);
  });

  it('refuses a settlement named for one session when its checks belong to two', async () => {
    const t = await till();
    const shiftId = await t.openShift();
    const s1 = (await openTable(t, TABLE_1!)).json.table_session;
    const s2 = (await openTable(t, TABLE_2!)).json.table_session;
    const a = await dineIn(t, s1.id);
    const b = await dineIn(t, s2.id);
    expect((await settle(t, shiftId, [a.id, b.id], s1.id)).status).toBe(422);
  });
});

describe('item availability', () => {
  const stop = (t: TestClient, path: string, available: boolean, commandId = randomUUID()) =>
    t.call('POST', path, { command_id: commandId, available });

  it('is refused without menu.availability and changes the snapshot (and its tag) for a manager', async () => {
    const cashier = await till(CASHIER);
    const path = `/v1/products/${espresso.id}/availability`;
    expect((await stop(cashier, path, false)).json.error.code).toBe('FORBIDDEN');

    const manager = new TestClient(server);
    await manager.openTerminal(MANAGER, 'secondary');
    const before = await manager.call('GET', `/v1/branches/${BRANCH}/bootstrap`);
    const commandId = randomUUID();
    expect((await stop(manager, path, false, commandId)).status).toBe(200);
    expect((await stop(manager, path, false, commandId)).status).toBe(200);
    const option = seed.modifier_groups[0]!.options[0]!;
    expect((await stop(manager, `/v1/modifier-options/${option.id}/availability`, false)).status).toBe(200);
    const after = await manager.call('GET', `/v1/branches/${BRANCH}/bootstrap`, undefined, { 'if-none-match': before.headers.get('etag')! });
    expect(after.status).toBe(200);
    const catalog = after.json.catalog;
    expect(catalog.products.find((p: { id: string }) => p.id === espresso.id).available).toBe(false);
    const options = catalog.modifier_groups.flatMap((g: { options: unknown[] }) => g.options);
    expect(options.find((o: { id: string }) => o.id === option.id).available).toBe(false);
    expect(catalog.catalog_version).toBe(3);
  });
});
