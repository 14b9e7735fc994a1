// The outbox end to end in the real program: a command queued through the desktop platform in the
// main page reaches the development back end once and is marked accepted in the device store;
// with the back end stopped it stays unsent and is pushed once the back end is back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { build } from 'vite';
import { createDevServer, type DevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { ROOT, startShell, type Shell } from './harness.ts';

type Probe = typeof import('./sync-probe.ts');
declare const SyncProbe: Probe;

const certs = join(ROOT, '.devserver');

async function bundleProbe(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      target: 'chrome102',
      lib: { entry: join(ROOT, 'tests/e2e/sync-probe.ts'), formats: ['iife'], name: 'SyncProbe' },
    },
  });
  const [result] = Array.isArray(output) ? output : [output];
  const chunk = (result as { output: Array<{ type: string; code?: string }> }).output.find((o) => o.type === 'chunk');
  return chunk!.code!;
}

describe('outbox synchronisation in the real program', () => {
  let dev: DevServer;
  let back: TlsTestServer;
  let shell: Shell;
  let branchId = '';
  let deviceId = '';

  const listen = (at: number) => back.listen(at);
  const stop = () => back.stop();
  const armApplyThenDrop = (times: number) => back.hook('/__test/sync/apply-then-drop', { times });
  const applied = (commandId: string) => [...dev.state.operations.values()].filter((op) => op.command_id === commandId).length;

  before(async () => {
    execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
    dev = createDevServer();
    back = new TlsTestServer(dev, certs);
    await listen(0);
    shell = await startShell({
      env: {
        MORVAT_API_ORIGIN: `https://127.0.0.1:${back.port}`,
        MORVAT_WEB_ORIGIN: 'https://pos.morvat.test',
        MORVAT_TEST_CA_FILE: join(certs, 'ca.pem'),
      },
    });
    await shell.page.evaluate(await bundleProbe());
    branchId = dev.state.seed.branch.id;
    const [staff] = dev.state.seed.staff;
    deviceId = await shell.page.evaluate(
      (b: string, c: string, s: { id: string; pin: string }) => SyncProbe.activate(b, c, s),
      branchId,
      dev.state.seed.branch.public_code,
      { id: staff!.id, pin: staff!.pin },
    );
  });

  after(async () => {
    await shell?.stop();
    if (back?.listening) await stop();
  });

  test('a queued command reaches the back end once and is marked accepted', async () => {
    const id = await shell.page.evaluate((b: string, d: string) => SyncProbe.enqueue(b, d), branchId, deviceId);
    assert.deepEqual(await shell.page.evaluate((b: string, d: string) => SyncProbe.flush(b, d), branchId, deviceId), { synced: 1, failed: 0 });
    assert.equal(await shell.page.evaluate((c: string) => SyncProbe.status(c), id), 'accepted');
    assert.equal(applied(id), 1);
  });

  test('a push applied by the back end whose answer was lost is settled by lookup and applied once', async () => {
    const id = await shell.page.evaluate((b: string, d: string) => SyncProbe.enqueue(b, d), branchId, deviceId);
    // Two: the HTTP client sends once more on a fresh connection when a reused one died unanswered.
    assert.equal(await armApplyThenDrop(2), 204);
    assert.deepEqual(await shell.page.evaluate((b: string, d: string) => SyncProbe.flush(b, d), branchId, deviceId), { synced: 0, failed: 1 });
    assert.equal(await shell.page.evaluate((c: string) => SyncProbe.status(c), id), 'unknown');
    assert.deepEqual(await shell.page.evaluate((b: string, d: string) => SyncProbe.flush(b, d), branchId, deviceId), { synced: 0, failed: 0 });
    assert.equal(await shell.page.evaluate((c: string) => SyncProbe.status(c), id), 'accepted');
    assert.equal(applied(id), 1);
  });

  test('with the back end stopped the command stays unsent and is pushed once it is back', async () => {
    await stop();
    const id = await shell.page.evaluate((b: string, d: string) => SyncProbe.enqueue(b, d), branchId, deviceId);
    const down = await shell.page.evaluate((b: string, d: string) => SyncProbe.flush(b, d), branchId, deviceId);
    assert.equal(down.synced, 0);
    assert.notEqual(await shell.page.evaluate((c: string) => SyncProbe.status(c), id), 'accepted');
    assert.equal(applied(id), 0);
    await listen(back.port);
    assert.deepEqual(await shell.page.evaluate((b: string, d: string) => SyncProbe.flush(b, d), branchId, deviceId), { synced: 1, failed: 0 });
    assert.equal(await shell.page.evaluate((c: string) => SyncProbe.status(c), id), 'accepted');
    assert.equal(applied(id), 1);
  });
});
