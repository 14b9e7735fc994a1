import { FakeSyncBackEnd } from '@morvat/offline/fake-sync-backend';
import { CONTRACT_BRANCH, CONTRACT_DEVICE, contractInput } from '@morvat/offline/store-contract-cases';
import { SyncWorker } from '@morvat/offline/sync-worker';
import { syncTransport } from '@morvat/web/api/sync-transport';
import { setPlatform } from '@morvat/web/platform/platform';
import { afterEach, describe, expect, it } from 'vitest';
import { PrintJobEvents } from './print-job-events';
import { createDesktopPlatform } from './desktopPlatform.ts';
import { createFakeStoreIpc } from './fakeStoreIpc.ts';
import type { IpcCall } from './ipc';
import { SqliteOfflineStore } from './storeAdapter.ts';

// The native store keeps no lease: a "syncing" entry blocks its branch until the page
// settles it. These cases check that the worker settles it over the native adapter too.
describe('SyncWorker over the native store adapter', () => {
  function setup() {
    const ipc = createFakeStoreIpc();
    ipc.setNow(1_000);
    let now = 10_000_000;
    const store = new SqliteOfflineStore(ipc.invoke);
    const backEnd = new FakeSyncBackEnd();
    const worker = new SyncWorker(store, backEnd, { now: () => now });
    return { store, backEnd, worker, advance: (ms: number) => (now += ms) };
  }

  it('settles a lost answer by lookup and the back end applies the command once', async () => {
    const { store, backEnd, worker } = setup();
    await store.enqueueOutboxBatch([contractInput('c-1'), contractInput('c-2')]);
    backEnd.nextPush = 'apply-then-drop';
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 0, failed: 2 });
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect((await store.listOutbox('branch-1')).map((item) => item.status)).toEqual(['accepted', 'accepted']);
    expect(backEnd.pushes).toHaveLength(1);
    expect([...backEnd.applied.values()]).toEqual([1, 1]);
  });

  it('settles a claim left by a page that died, once its lease has run out', async () => {
    const { store, backEnd, worker, advance } = setup();
    await store.enqueueOutbox(contractInput('c-1'));
    await store.claimPending(CONTRACT_BRANCH, { maxItems: 1, maxBytes: 1, now: 10_000_000 });
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(backEnd.lookups).toEqual([]);
    advance(60_000);
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 1, failed: 0 });
    expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'accepted', attempts: 2 });
  });
});

// The whole page-side path: worker, sync transport, API client, desktop platform and the
// store commands, with the proxy refusing a push whose body is over its limit.
describe('a push the desktop proxy refuses', () => {
  afterEach(() => setPlatform(null));

  it('settles a one-command push as rejected with the proxy code instead of retrying it for ever', async () => {
    const storeIpc = createFakeStoreIpc();
    storeIpc.setNow(1_000);
    const pushes: string[] = [];
    const invoke = (async (command: string, args: Record<string, unknown>) => {
      if (command !== 'api_request') return storeIpc.invoke(command as never, args as never);
      const { request } = args as { request: { path: string; body?: string } };
      if (request.path.endsWith('/sync/push')) {
        pushes.push(request.path);
        throw { code: 'BODY_TOO_LARGE', message: 'body of 70000 bytes exceeds the limit of 65536 bytes' };
      }
      return { status: 404, text: JSON.stringify({ error: { code: 'NOT_FOUND', message: 'no', correlation_id: 'c' } }), clock_trusted: true };
    }) as IpcCall;
    const platform = createDesktopPlatform({ ipc: { invoke, listen: () => Promise.resolve(() => undefined) }, events: new PrintJobEvents(), recordPrintAttempt: () => undefined, menuLabel: 'x' });
    setPlatform(platform);
    const store = await platform.openOfflineStore();
    await store.enqueueOutbox(contractInput('big', { payload: { note: 'x'.repeat(70_000) } }));
    const worker = new SyncWorker(store, syncTransport);
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 0, failed: 1 });
    expect(await store.getOutboxItem('big')).toMatchObject({
      status: 'rejected',
      result_code: 'BODY_TOO_LARGE',
      last_error: 'body of 70000 bytes exceeds the limit of 65536 bytes',
    });
    expect(await worker.flush(CONTRACT_BRANCH, CONTRACT_DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(pushes).toHaveLength(1);
  });
});
