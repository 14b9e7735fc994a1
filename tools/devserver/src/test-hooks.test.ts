import { randomUUID } from 'node:crypto';
import { CatalogDto } from '@morvat/domain/contracts/catalog';
import { describe, expect, it } from 'vitest';
import { BRANCH, CASHIER, orderCommands, TestClient, twoProductSale, useLoopbackDevServer } from './testing.ts';

const server = useLoopbackDevServer();
const hook = (path: string, body: unknown) => fetch(`${server.base}/__test${path}`, { method: 'POST', body: JSON.stringify(body) });

describe('scripted answers', () => {
  it('serve only the request of their method and path, in place of the real answer', async () => {
    const t = new TestClient(server);
    await t.openTerminal(CASHIER);
    await hook('/next', { method: 'GET', path: '/v1/orders/:orderId', status: 503, body: '' });
    // Another path passes untouched and leaves the script waiting.
    expect((await t.call('GET', '/health')).status).toBe(200);
    expect((await t.call('POST', `/v1/orders/${randomUUID()}`, {})).status).toBe(405);
    expect((await fetch(`${server.base}/api/v1/orders/${randomUUID()}`)).status).toBe(503);
    expect((await t.call('GET', `/v1/orders/${randomUUID()}`)).status).toBe(404);
    // A slow back end: the real answer, late.
    await hook('/next', { path: '/health', apply: true, delay_ms: 300 });
    const started = Date.now();
    expect((await t.call('GET', '/health')).json).toEqual({ status: 'ok' });
    expect(Date.now() - started).toBeGreaterThanOrEqual(300);
  });

  it.each([
    ['before the head', {}],
    ['after the head', { after_head: 'drop' }],
  ])('apply a command and drop the answer %s: the retry is a replay, applied once', async (_, drop) => {
    const t = new TestClient(server);
    await t.openTerminal(CASHIER);
    const { lines, total } = twoProductSale();
    const [draft] = orderCommands(t.deviceId, lines, total);
    await hook('/next', { method: 'POST', path: '/v1/orders/commands', apply_then_drop: true, ...drop });
    await expect(t.call('POST', '/v1/orders/commands', draft)).rejects.toThrow();
    expect(server.dev.state.orders.size).toBe(1);
    expect((await t.call('POST', '/v1/orders/commands', draft)).json.order.version).toBe(1);
    const outcomes = server.dev.state.arrivals.map((a) => a.outcome);
    expect(outcomes).toEqual(['applied', 'replayed']);
  });

  it('apply a sync push and drop the answer: the operation is known by lookup and a push again is a replay', async () => {
    const t = new TestClient(server);
    await t.openTerminal(CASHIER);
    const op = {
      command_id: randomUUID(), command_type: 'order.create_draft', aggregate_id: randomUUID(),
      occurred_at: new Date().toISOString(), payload: { service_mode: 'takeaway' },
    };
    const push = () => t.call('POST', `/v1/branches/${BRANCH}/sync/push`, { device_id: t.deviceId, operations: [op] });
    expect((await hook('/sync/apply-then-drop', {})).status).toBe(204);
    await expect(push()).rejects.toThrow();
    const found = await t.call('GET', `/v1/branches/${BRANCH}/sync/operations/${op.command_id}?device_id=${t.deviceId}`);
    expect(found.json.operation).toMatchObject({ command_id: op.command_id, status: 'accepted' });
    expect((await push()).json.results[0]).toMatchObject({ status: 'accepted', replayed: true });
    expect(server.dev.state.operations.size).toBe(1);
  });
});

describe('the menu hooks', () => {
  it('generate a menu of the asked size that the shared contract reads, and stop a product', async () => {
    const t = new TestClient(server);
    await t.signIn();
    expect((await hook('/menu', { products: 300 })).status).toBe(200);
    const catalog = CatalogDto.parse((await t.call('GET', `/v1/branches/${BRANCH}/bootstrap`)).json.catalog);
    expect(catalog.products).toHaveLength(300);
    expect(new Set(catalog.products.map((p) => p.id)).size).toBe(300);
    expect(catalog.products.every((p) => p.image_key?.startsWith('library:'))).toBe(true);
    const first = catalog.products[0]!;
    expect((await hook('/catalog', { product_id: first.id, available: false })).status).toBe(200);
    expect(server.dev.state.catalog.products[0]!.available).toBe(false);
    expect((await hook('/catalog', { product_id: randomUUID(), available: false })).status).toBe(404);
    expect((await hook('/menu', { products: 0 })).status).toBe(422);
  });
});

describe('the issued sessions hook', () => {
  it('lists every session cookie value handed out, those of sessions a reset ended too', async () => {
    const first = new TestClient(server);
    await first.signIn();
    await fetch(`${server.base}/__test/reset`, { method: 'POST' });
    const second = new TestClient(server);
    await second.signIn();
    const values = [first.cookie, second.cookie].map((c) => c.split('=')[1]);
    expect(values.every((v) => v && v.length >= 32)).toBe(true);
    const listed = (await (await fetch(`${server.base}/__test/sessions`)).json()) as { issued: string[] };
    expect(listed.issued).toEqual(expect.arrayContaining(values));
  });
});
