import { randomUUID } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { describe, expect, it } from 'vitest';
import { createDevServer } from './server.ts';

describe('the apply-then-drop hook', () => {
  it('applies the armed push, answers nothing, and the operation is then known exactly once', async () => {
    const dev = createDevServer();
    const server: Server = createServer(dev.handler).listen(0, '127.0.0.1');
    await new Promise((r) => server.once('listening', r));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    let cookie = '';
    const send = async (method: string, path: string, body?: unknown) => {
      const res = await fetch(`${base}/api${path}`, {
        method,
        headers: { origin: 'https://pos.morvat.test', 'content-type': 'application/json', cookie },
        ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      });
      cookie ||= (res.headers.get('set-cookie') ?? '').split(';')[0] ?? '';
      return { status: res.status, json: await res.json().catch(() => null) };
    };
    await send('POST', '/v1/auth/login', { email: 'owner@morvat.test', password: 'morvat-dev-pass' });
    const branch = dev.state.seed.branch.id;
    const device = await send('POST', `/v1/branches/${branch}/devices`, {
      command_id: randomUUID(),
      label: 'till',
      kind: 'secondary',
      public_key: 'A'.repeat(20),
    });
    const deviceId = device.json.device.id as string;
    const op = { command_id: randomUUID(), command_type: 'order.create_draft', aggregate_id: null, occurred_at: new Date().toISOString(), payload: {} };
    const push = () => send('POST', `/v1/branches/${branch}/sync/push`, { device_id: deviceId, operations: [op] });

    expect((await fetch(`${base}/__test/sync/apply-then-drop`, { method: 'POST', body: '{}' })).status).toBe(204);
    await expect(push()).rejects.toThrow();
    const found = await send('GET', `/v1/branches/${branch}/sync/operations/${op.command_id}?device_id=${deviceId}`);
    expect(found.json.operation).toMatchObject({ command_id: op.command_id, status: 'accepted' });
    expect((await push()).json.results[0]).toMatchObject({ status: 'accepted', replayed: true });
    expect(dev.state.operations.size).toBe(1);
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
  });
});
