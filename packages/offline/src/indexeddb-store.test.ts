import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore, OFFLINE_DB_NAME } from './indexeddb-store.ts';
import { CONTRACT_BRANCH, contractInput, describeOfflineStoreContract } from './store-contract-cases.ts';

afterEach(() => {
  vi.useRealTimers();
});

function useClock(ms: number): (ms: number) => void {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(ms);
  return (next) => vi.setSystemTime(next);
}

describeOfflineStoreContract('IndexedDbOfflineStore', async () => {
  const setNow = useClock(1_000);
  const store = await IndexedDbOfflineStore.open(new IDBFactory());
  return { store, setNow, multiBranch: true, dispose: () => store.close() };
});

describe('IndexedDbOfflineStore', () => {
  it('creates its three stores with the outbox indexes in the named database', async () => {
    const factory = new IDBFactory();
    (await IndexedDbOfflineStore.open(factory)).close();
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = factory.open(OFFLINE_DB_NAME);
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames].sort()).toEqual(['meta', 'orders', 'outbox']);
    const outbox = db.transaction('outbox').objectStore('outbox');
    expect(outbox.keyPath).toBe('command_id');
    expect([...outbox.indexNames].sort()).toEqual(['by_seq', 'by_status']);
    db.close();
  });

  it('refuses to open without IndexedDB and passes on the open failure', async () => {
    await expect(IndexedDbOfflineStore.open(undefined)).rejects.toThrow('IndexedDB is not available in this environment');
    const factory = new IDBFactory();
    const newer = await new Promise<IDBDatabase>((resolve) => {
      const req = factory.open(OFFLINE_DB_NAME, 5);
      req.onsuccess = () => resolve(req.result);
    });
    newer.close();
    await expect(IndexedDbOfflineStore.open(factory)).rejects.toMatchObject({ name: 'VersionError' });
  });

  it('two tabs share the data, and their concurrent claims never take the same command', async () => {
    useClock(1_000);
    const factory = new IDBFactory();
    const tabA = await IndexedDbOfflineStore.open(factory);
    const tabB = await IndexedDbOfflineStore.open(factory);
    await tabA.enqueueOutboxBatch(['c-1', 'c-2', 'c-3'].map((id) => contractInput(id)));
    expect((await tabB.enqueueOutbox(contractInput('c-4'))).seq).toBe(1_003);
    const options = { maxItems: 2, maxBytes: 49152, now: 2_000 };
    const [a, b] = await Promise.all([tabA.claimPending(CONTRACT_BRANCH, options), tabB.claimPending(CONTRACT_BRANCH, options)]);
    // The first claim takes two commands; the second finds them syncing and takes nothing.
    expect([a.length, b.length].sort()).toEqual([0, 2]);
    tabA.close();
    tabB.close();
  });

  it('rejects further calls once closed', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    store.close();
    await expect(store.getMeta('locked:device-1')).rejects.toBeDefined();
  });
});
