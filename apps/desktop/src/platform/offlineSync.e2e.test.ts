// @vitest-environment node
// The outbox end to end on the native side: the page's own modules (desktop platform, store
// adapter, synchronisation worker, sync transport, API client) over the command-line host (the
// real store commands and api_request proxy) against the development back end over HTTPS. The
// host runs in a private keyring session, as the session cookie needs one. Skipped where the
// host or the keyring tools are missing.

import { execFileSync, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { api } from '@morvat/web/api/client';
import { syncTransport } from '@morvat/web/api/sync-transport';
import { setPlatform } from '@morvat/web/platform/platform';
import { SyncWorker } from '@morvat/offline/sync-worker';
import type { OfflineStore, OutboxInput } from '@morvat/offline/offline-store';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createDevServer, type DevServer } from '../../../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../../../tools/devserver/src/tls-test-server.ts';
import { PrintJobEvents } from './print-job-events';
import { CLI, cliBridge, type CliBridge } from './cliBridge.ts';
import { createDesktopPlatform } from './desktopPlatform.ts';

const REPO = resolve(import.meta.dirname, '../../../..');
const WITH_KEYRING = join(REPO, 'scripts/with-keyring.sh');
const hasTool = (name: string) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
const available = existsSync(CLI) && hasTool('dbus-run-session') && hasTool('gnome-keyring-daemon');

describe.skipIf(!available)('outbox synchronisation through the native side', () => {
  const certs = join(REPO, '.devserver');
  let dev: DevServer;
  let back: TlsTestServer;
  let root = '';
  let bridge: CliBridge;
  let store: OfflineStore;
  let worker: SyncWorker;
  let branchId = '';
  let deviceId = '';

  const listen = (at: number) => back.listen(at);
  const stop = () => back.stop();
  const hook = (path: string, body: unknown) => back.hook(path, body);
  const command = (): OutboxInput => ({
    command_id: randomUUID(),
    command_type: 'order.create_draft',
    schema_version: 1,
    branch_id: branchId,
    device_id: deviceId,
    aggregate_id: randomUUID(),
    occurred_at: new Date().toISOString(),
    payload: { service_mode: 'takeaway' },
  });
  /** How many times the back end applied the command. */
  const appliedCount = (commandId: string) =>
    [...dev.state.operations.values()].filter((op) => op.command_id === commandId).length;

  beforeAll(async () => {
    execFileSync(join(REPO, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
    dev = createDevServer();
    back = new TlsTestServer(dev, certs);
    await listen(0);
    root = mkdtempSync(join(tmpdir(), 'morvat-sync-e2e-'));
    bridge = cliBridge(root, {
      command: [WITH_KEYRING, CLI],
      env: {
        ...process.env,
        MORVAT_API_ORIGIN: `https://127.0.0.1:${back.port}`,
        MORVAT_WEB_ORIGIN: 'https://pos.morvat.test',
        MORVAT_TEST_CA_FILE: join(certs, 'ca.pem'),
      },
    });
    const ipc = { invoke: bridge.invoke, listen: () => Promise.resolve(() => undefined) };
    const platform = createDesktopPlatform({ ipc, events: new PrintJobEvents(), recordPrintAttempt: () => undefined, menuLabel: 'قائمة الجهاز' });
    setPlatform(platform);

    await api('POST', '/v1/auth/login', { email: 'owner@morvat.test', password: 'morvat-dev-pass' });
    branchId = dev.state.seed.branch.id;
    const registered = await api<{ device: { id: string } }>('POST', `/v1/branches/${branchId}/devices`, {
      command_id: randomUUID(),
      label: 'Till 1',
      kind: 'primary',
      public_key: 'A'.repeat(24),
    });
    deviceId = registered.device.id;
    // Pushed work is taken only under an offline grant of the terminal's unlocked staff member.
    const [staff] = dev.state.seed.staff;
    await api('POST', `/v1/devices/${deviceId}/unlock`, { staff_id: staff!.id, pin: staff!.pin });
    await api('POST', `/v1/devices/${deviceId}/offline-grant`, {});
    await bridge.invoke('activation_set', {
      activation: {
        tenant_id: null,
        branch_id: branchId,
        branch_code: dev.state.seed.branch.public_code,
        device_id: deviceId,
        device_kind: 'primary',
        label: 'Till 1',
      },
    } as never);
    store = await platform.openOfflineStore();
    worker = new SyncWorker(store, syncTransport);
  }, 60_000);

  afterAll(async () => {
    setPlatform(null);
    bridge?.close();
    if (back?.listening) await stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  it('a queued command reaches the back end once and is marked accepted in the store', async () => {
    const item = await store.enqueueOutbox(command());
    expect(await worker.flush(branchId, deviceId)).toEqual({ synced: 1, failed: 0 });
    expect(await store.getOutboxItem(item.command_id)).toMatchObject({ status: 'accepted', result_code: 'OK', attempts: 1 });
    expect(appliedCount(item.command_id)).toBe(1);
  }, 30_000);

  it('a push applied by the back end whose answer was lost is settled by lookup and applied once', async () => {
    const item = await store.enqueueOutbox(command());
    // The HTTP client sends a request again, once, on a fresh connection when a reused one died
    // before any answer; the second copy is applied-then-dropped too, so the answer is lost.
    expect(await hook('/__test/sync/apply-then-drop', { times: 2 })).toBe(204);
    expect(await worker.flush(branchId, deviceId)).toEqual({ synced: 0, failed: 1 });
    expect(await store.getOutboxItem(item.command_id)).toMatchObject({ status: 'unknown' });
    expect(await worker.flush(branchId, deviceId)).toEqual({ synced: 0, failed: 0 });
    expect(await store.getOutboxItem(item.command_id)).toMatchObject({ status: 'accepted', attempts: 1 });
    expect(appliedCount(item.command_id)).toBe(1);
  }, 30_000);

  it('with the back end stopped the command stays unsent, and is pushed once it is back', async () => {
    await stop();
    const item = await store.enqueueOutbox(command());
    const down = await worker.flush(branchId, deviceId);
    expect(down.synced).toBe(0);
    expect(await worker.flush(branchId, deviceId)).toEqual({ synced: 0, failed: 1 });
    expect((await store.getOutboxItem(item.command_id))?.status).not.toBe('accepted');
    expect(dev.state.operations.has(`${deviceId}:${item.command_id}`)).toBe(false);
    await listen(back.port);
    expect(await worker.flush(branchId, deviceId)).toEqual({ synced: 1, failed: 0 });
    expect(await store.getOutboxItem(item.command_id)).toMatchObject({ status: 'accepted' });
    expect(appliedCount(item.command_id)).toBe(1);
  }, 60_000);
});
