import { generateKeyPairSync, randomUUID, sign } from 'node:crypto';
import { CafeDto, PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import { beforeAll, describe, expect, it } from 'vitest';
import { useLoopbackDevServer } from './testing.ts';
import type { DevServer } from './server.ts';

let dev: DevServer;
let base = '';
const ORIGIN = 'https://pos.morvat.test';

const loopback = useLoopbackDevServer();
beforeAll(() => {
  ({ dev, base } = loopback);
});

async function call(method: string, path: string, body?: unknown, cookie?: string) {
  const headers: Record<string, string> = { accept: 'application/json' };
  if (method !== 'GET') headers.origin = ORIGIN;
  if (cookie) headers.cookie = cookie;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(`${base}/api${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : null, headers: res.headers };
}

async function signIn(): Promise<string> {
  const r = await call('POST', '/v1/auth/login', { email: ' OWNER@morvat.test ', password: 'morvat-dev-pass' });
  expect(r.status).toBe(200);
  const setCookie = r.headers.get('set-cookie') ?? '';
  expect(setCookie).toMatch(/Max-Age=43200/);
  return setCookie.split(';')[0] ?? '';
}

const branchId = () => dev.state.seed.branch.id;

describe('development back end', () => {
  it('answers health, refuses unknown sessions and wrong credentials with the error body', async () => {
    const health = await call('GET', '/health');
    expect(health.status).toBe(200);
    expect(health.headers.get('date')).toBeTruthy();

    const anon = await call('GET', '/v1/cafes');
    expect(anon.status).toBe(401);
    expect(anon.json.error).toMatchObject({ code: 'UNAUTHENTICATED' });
    expect(typeof anon.json.error.correlation_id).toBe('string');

    const wrong = await call('POST', '/v1/auth/login', { email: 'owner@morvat.test', password: 'nope' });
    expect(wrong.status).toBe(401);
    expect(wrong.json.error.code).toBe('INVALID_CREDENTIALS');

    const cookie = await signIn();
    const cafes = await call('GET', '/v1/cafes', undefined, cookie);
    expect(cafes.json.cafes[0]).toMatchObject({ role: 'owner' });
    const branches = await call('GET', `/v1/cafes/${cafes.json.cafes[0].id}/branches`, undefined, cookie);
    expect(branches.json.branches[0]).toMatchObject({ id: branchId(), timezone: 'Africa/Cairo', currency: 'EGP' });
    const boot = await call('GET', `/v1/branches/${branchId()}/bootstrap`, undefined, cookie);
    expect(boot.json.permissions).toContain('device.manage');
    expect(boot.json.catalog.products.length).toBeGreaterThan(0);
    // The answers read by the shared contracts, as the POS reads them.
    expect(CafeDto.safeParse(cafes.json.cafes[0]).error).toBeUndefined();
    expect(PosBootstrapDto.safeParse(boot.json).error).toBeUndefined();
  });

  it('refuses a state change without an allowed origin, a body that is not JSON, and a body over 64 KiB', async () => {
    const noOrigin = await fetch(`${base}/api/v1/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
    expect(noOrigin.status).toBe(403);
    const text = await fetch(`${base}/api/v1/auth/login`, { method: 'POST', headers: { origin: ORIGIN, 'content-type': 'text/plain' }, body: 'x' });
    expect(text.status).toBe(415);
    const big = await call('POST', '/v1/auth/login', { email: 'a'.repeat(70_000) });
    expect(big.status).toBe(413);
    expect(big.json.error.code).toBe('PAYLOAD_TOO_LARGE');
  });

  it('registers devices once per command id and proves them by a signed challenge', async () => {
    const cookie = await signIn();
    const { publicKey, privateKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const spki = publicKey.export({ format: 'der', type: 'spki' }).toString('base64');
    const register = { command_id: randomUUID(), label: 'كاشير ١', kind: 'primary', public_key: spki };
    const first = await call('POST', `/v1/branches/${branchId()}/devices`, register, cookie);
    expect(first.status).toBe(201);
    const replay = await call('POST', `/v1/branches/${branchId()}/devices`, register, cookie);
    expect(replay.json.device.id).toBe(first.json.device.id);
    const reused = await call('POST', `/v1/branches/${branchId()}/devices`, { ...register, label: 'آخر' }, cookie);
    expect(reused.json.error.code).toBe('IDEMPOTENCY_KEY_REUSED');
    const second = await call('POST', `/v1/branches/${branchId()}/devices`, { ...register, command_id: randomUUID() }, cookie);
    expect(second.json.error.code).toBe('PRIMARY_DEVICE_EXISTS');

    const id = first.json.device.id as string;
    const challenge = await call('POST', `/v1/devices/${id}/challenge`, {}, cookie);
    const signature = sign('sha256', Buffer.from(challenge.json.nonce), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64');
    const verified = await call('POST', `/v1/devices/${id}/verify`, { challenge_token: challenge.json.challenge_token, signature }, cookie);
    expect(verified.status).toBe(200);
    expect(verified.json.device).toMatchObject({ id, has_public_key: true });
    // A token serves once.
    const again = await call('POST', `/v1/devices/${id}/verify`, { challenge_token: challenge.json.challenge_token, signature }, cookie);
    expect(again.json.error.code).toBe('INVALID_DEVICE_SIGNATURE');
    const unknown = await call('POST', `/v1/devices/${randomUUID()}/challenge`, {}, cookie);
    expect(unknown.status).toBe(404);
  });

  it('logs requests without cookie values and plays scripted answers', async () => {
    const cookie = await signIn();
    await call('GET', '/v1/cafes', undefined, cookie);
    const log = (await (await fetch(`${base}/__test/requests`)).json()).requests;
    expect(log.map((r: { path: string }) => r.path)).toEqual(['/v1/auth/login', '/v1/cafes']);
    expect(log[1].cookie_names).toEqual(['tovrel_session']);
    expect(JSON.stringify(log)).not.toContain(cookie.split('=')[1]);

    await fetch(`${base}/__test/next`, { method: 'POST', body: JSON.stringify({ status: 302, headers: { location: '/elsewhere' }, body: 'moved' }) });
    const moved = await fetch(`${base}/api/health`, { redirect: 'manual' });
    expect(moved.status).toBe(302);
    expect((await call('GET', '/health')).status).toBe(200);

    await fetch(`${base}/__test/clock`, { method: 'POST', body: JSON.stringify({ shift_ms: -86_400_000 }) });
    const date = Date.parse((await call('GET', '/health')).headers.get('date') ?? '');
    expect(Date.now() - date).toBeGreaterThan(86_000_000);
  });
});
