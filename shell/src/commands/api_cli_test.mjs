// The back-end link end to end: morvat-pos-cli against the development back end, with the
// session kept in a private keyring. Run by ctest as
//   scripts/with-keyring.sh scripts/with-devserver.sh node api_cli_test.mjs CLI
// (the two scripts start the services and name the server in MORVAT_TEST_DEVSERVER_ORIGIN).
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import https from 'node:https';
import { readFileSync } from 'node:fs';

const cli = process.argv[2];
const origin = process.env.MORVAT_TEST_DEVSERVER_ORIGIN;
assert.ok(cli && origin, 'usage: api_cli_test.mjs CLI (inside with-keyring and with-devserver)');
const root = mkdtempSync(join(tmpdir(), 'morvat-cli-'));
const env = { ...process.env, MORVAT_API_ORIGIN: origin, MORVAT_WEB_ORIGIN: 'https://pos.morvat.test' };
const ca = readFileSync(process.env.MORVAT_TEST_CA_FILE);

function invoke(name, args) {
  const r = spawnSync(cli, ['--root', root, 'invoke', name, JSON.stringify(args ?? null)], { env, encoding: 'utf8' });
  assert.ok(r.status === 0 || r.status === 2, `${name}: exit ${r.status}: ${r.stderr}`);
  return { ok: r.status === 0, value: JSON.parse(r.stdout) };
}
const request = (method, path, body) => invoke('api_request', { request: body === undefined ? { method, path } : { method, path, body } });

function hook(method, path) {
  return new Promise((resolve, reject) => {
    // A fresh connection per hook: a kept-alive socket that the server closed meanwhile would
    // end the call with "socket hang up".
    const req = https.request(`${origin}${path}`, { method, ca, agent: false }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(text ? JSON.parse(text) : null));
    });
    req.on('error', reject);
    req.end();
  });
}
function keyring() {
  const r = spawnSync('secret-tool', ['lookup', 'service', 'com.morvat.pos', 'user', 'api-session'], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout : null;
}

let failures = 0;
async function check(name, fn) {
  try {
    await fn();
    console.log(`ok ${name}`);
  } catch (e) {
    failures += 1;
    console.log(`FAILED ${name}\n${e.stack ?? e}`);
  }
}

await hook('POST', '/__test/reset');

await check('health answers 200 with a trusted clock', () => {
  const r = request('GET', '/health');
  assert.deepEqual(r, { ok: true, value: { status: 200, text: '{"status":"ok"}', clock_trusted: true } });
});

await check('a sign-in is kept in the keyring and sent by a later run', () => {
  const login = request('POST', '/v1/auth/login', JSON.stringify({ email: 'owner@morvat.test', password: 'morvat-dev-pass' }));
  assert.equal(login.value.status, 200);
  const stored = JSON.parse(keyring());
  assert.deepEqual(stored.map((c) => c.name), ['tovrel_session']);
  assert.equal(typeof stored[0].expires_at_ms, 'number');
  const cafes = request('GET', '/v1/cafes');
  assert.equal(cafes.value.status, 200);
});

await check('refused requests answer their codes and never reach the server', async () => {
  await hook('POST', '/__test/reset');
  const rows = [
    [{ method: 'get', path: '/health' }, 'API_METHOD_REJECTED', 'HTTP method not allowed: get'],
    [{ method: 'GET', path: '' }, 'API_PATH_REJECTED', 'API path rejected: path is empty or longer than 2048 bytes'],
    [{ method: 'GET', path: '/v1/a\tb' }, 'API_PATH_REJECTED', 'API path rejected: control or non-ASCII character'],
    [{ method: 'GET', path: '/v1/a b' }, 'API_PATH_REJECTED', 'API path rejected: backslash, fragment, userinfo or space'],
    [{ method: 'GET', path: '/healthz' }, 'API_PATH_REJECTED', 'API path rejected: path must be /health or start with /v1/'],
    [{ method: 'GET', path: '/v1//orders' }, 'API_PATH_REJECTED', 'API path rejected: empty segment or scheme'],
    [{ method: 'GET', path: '/v1/a/./b' }, 'API_PATH_REJECTED', 'API path rejected: dot segment'],
    [{ method: 'GET', path: '/v1/a:b' }, 'API_PATH_REJECTED', 'API path rejected: character not allowed in path'],
    [{ method: 'GET', path: '/v1/%4' }, 'API_PATH_REJECTED', 'API path rejected: truncated percent escape'],
    [{ method: 'GET', path: '/v1/%zz' }, 'API_PATH_REJECTED', 'API path rejected: bad percent escape'],
    [{ method: 'GET', path: '/v1/a%2Fb' }, 'API_PATH_REJECTED', 'API path rejected: encoded separator, dot or control character'],
    [{ method: 'GET', path: '/v1/x?a=1?b=2' }, 'API_PATH_REJECTED', 'API path rejected: more than one query separator'],
    [{ method: 'GET', path: '/v1/x?next=/v1' }, 'API_PATH_REJECTED', 'API path rejected: character not allowed in query'],
    [{ method: 'GET', path: '/v1/search?q=%00' }, 'API_PATH_REJECTED', 'API path rejected: encoded control character in query'],
    [{ method: 'POST', path: '/v1/x', body: 'x'.repeat(65537) }, 'BODY_TOO_LARGE', 'body of 65537 bytes exceeds the limit of 65536 bytes'],
  ];
  for (const [req, code, message] of rows) {
    const r = invoke('api_request', { request: req });
    assert.deepEqual(r, { ok: false, value: { code, message } }, JSON.stringify(req).slice(0, 60));
  }
  const bad = invoke('api_request', { request: { method: 'GET', path: '/health', extra: 1 } });
  assert.equal(bad.value.code, 'INVALID_INPUT');
  assert.match(bad.value.message, /^api_request: unknown field `extra`/);
  const log = await hook('GET', '/__test/requests');
  assert.deepEqual(log.requests, []);
});

await check('session_clear signs out: the keyring entry is gone and nothing is sent', () => {
  assert.deepEqual(invoke('session_clear'), { ok: true, value: null });
  assert.equal(keyring(), null);
  assert.equal(request('GET', '/v1/cafes').value.status, 401);
});

await check('activation_set opens the device store; pending work keeps it in use', () => {
  const deviceA = '6F1C2A34-0000-4000-8000-00000000000A';
  const activation = (device_id) => ({
    activation: { tenant_id: null, branch_id: 'branch-1', branch_code: 'm0rvat2d3x', device_id, device_kind: 'primary', label: 'Till 1' },
  });
  const set = invoke('activation_set', activation(deviceA));
  assert.equal(set.ok, true, JSON.stringify(set.value));
  assert.deepEqual(set.value.database, { status: 'ok' });
  const file = join(root, 'data', 'pos-6f1c2a34-0000-4000-8000-00000000000a.sqlite3');
  execFileSync('sqlite3', [file, "INSERT INTO outbox (command_id, branch_id, device_id, command_type, schema_version, occurred_at, payload, wire_bytes, status, seq) VALUES ('00000000-0000-4000-8000-000000000001', 'branch-1', 'd', 'order.create_draft', 1, '2026-01-01T00:00:00Z', '{}', 2, 'pending', 1)"]);
  const other = invoke('activation_set', activation('6f1c2a34-0000-4000-8000-00000000000b'));
  assert.deepEqual(other, { ok: false, value: { code: 'OUTBOX_NOT_SETTLED', message: 'the outbox still has unsent or unresolved commands' } });
  const state = invoke('app_state');
  assert.equal(state.value.activation.device_id, deviceA);
  assert.deepEqual(state.value.database, { status: 'ok' });
});

process.exit(failures === 0 ? 0 : 1);
