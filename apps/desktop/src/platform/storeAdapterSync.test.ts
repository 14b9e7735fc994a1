import { FakeSyncBackEnd } from '@morvat/offline/fake-sync-backend';
import { CONTRACT_BRANCH, CONTRACT_DEVICE, contractInput } from '@morvat/offline/store-contract-cases';
import { SyncWorker } from '@morvat/offline/sync-worker';
import { describe, expect, it } from 'vitest';
import { createFakeStoreIpc } from './fakeStoreIpc.ts';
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
