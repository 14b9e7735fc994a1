import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore } from './indexeddb-store.ts';
import { countUnresolved, type OutboxItem, type OutboxItemStatus } from './offline-store.ts';
import { CONTRACT_BRANCH as BRANCH, CONTRACT_DEVICE as DEVICE, contractInput } from './store-contract-cases.ts';
import { FakeSyncBackEnd as FakeBackEnd } from './fake-sync-backend.ts';
import type { SyncResolution } from '@morvat/domain/contracts/sync';
import { CLAIM_LEASE_MS, MAX_PUSH_BYTES, PushRefused, SyncWorker, canCloseShiftWithOutbox, type FlushLocks } from './sync-worker.ts';

let factory: IDBFactory;
let store: IndexedDbOfflineStore;
let backEnd: FakeBackEnd;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000_000);
  factory = new IDBFactory();
  store = await IndexedDbOfflineStore.open(factory);
  backEnd = new FakeBackEnd();
});

afterEach(() => {
  store.close();
  vi.useRealTimers();
});

const commandIds = (n: number, prefix = 'c') => Array.from({ length: n }, (_, i) => `${prefix}-${String(i).padStart(3, '0')}`);

async function enqueue(idsToQueue: string[], payload?: Record<string, unknown>): Promise<OutboxItem[]> {
  return store.enqueueOutboxBatch(idsToQueue.map((id) => contractInput(id, payload ? { payload: payload as never } : {})));
}

async function statuses(): Promise<Record<string, OutboxItemStatus>> {
  return Object.fromEntries((await store.listOutbox(BRANCH)).map((item) => [item.command_id, item.status]));
}

describe('SyncWorker pushing', () => {
  it('pushes 120 small commands in batches of 50, 50 and 20 and records each acceptance', async () => {
    await enqueue(commandIds(120));
    const result = await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE);
    expect(result).toEqual({ synced: 120, failed: 0 });
    expect(backEnd.pushes.map((batch) => batch.length)).toEqual([50, 50, 20]);
    expect(backEnd.pushes.flat()).toEqual(commandIds(120));
    const items = await store.listOutbox(BRANCH);
    expect(items.every((item) => item.status === 'accepted' && item.result_code === 'OK' && item.attempts === 1)).toBe(true);
  });

  it('reads the outbox whole only when a lost answer or an undecided refusal needs it', async () => {
    await enqueue(commandIds(3));
    // This store derives its counts from the list; only the worker's own reads are counted here.
    const read = store.listOutbox.bind(store);
    vi.spyOn(store, 'countOutbox').mockImplementation(async (branch) => countUnresolved(await read(branch)));
    const list = vi.spyOn(store, 'listOutbox');
    const worker = new SyncWorker(store, backEnd);
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 3, failed: 0 });
    await enqueue(['c-100']);
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 0 });
    expect(list).not.toHaveBeenCalled();
    backEnd.refuse.set('c-101', 'rejected');
    await enqueue(['c-101']);
    await worker.flush(BRANCH, DEVICE);
    expect(list).toHaveBeenCalledTimes(1); // the refusal's resolution is looked up
  });

  it('splits batches by wire bytes and pushes an oversized command alone', async () => {
    const filler = 'x'.repeat(20_000);
    await enqueue(commandIds(5), { note: filler });
    await store.enqueueOutbox(contractInput('big', { payload: { note: 'y'.repeat(MAX_PUSH_BYTES) } }));
    await enqueue(['tail']);
    await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE);
    expect(backEnd.pushes.map((batch) => batch.length)).toEqual([2, 2, 1, 1, 1]);
    expect(backEnd.pushes[3]).toEqual(['big']);
  });

  it('counts refusals and conflicts as failed and keeps their result codes', async () => {
    await enqueue(['c-1', 'c-2', 'c-3']);
    backEnd.refuse.set('c-2', 'rejected').set('c-3', 'conflict');
    expect(await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 2 });
    expect(await store.getOutboxItem('c-2')).toMatchObject({ status: 'rejected', last_error: 'PRICE_CHANGED' });
  });

  it('marks only the failed batch unknown after two accepted ones and pushes nothing more', async () => {
    await enqueue(commandIds(120));
    const worker = new SyncWorker(store, backEnd);
    const push = backEnd.push.bind(backEnd);
    let calls = 0;
    vi.spyOn(backEnd, 'push').mockImplementation((b, d, ops) => {
      calls += 1;
      if (calls === 3) return Promise.reject(new Error('network unavailable'));
      return push(b, d, ops);
    });
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 100, failed: 20 });
    const items = await store.listOutbox(BRANCH);
    expect(items.slice(100).every((item) => item.status === 'unknown' && item.last_error === 'network unavailable')).toBe(true);
    expect(items.slice(0, 100).every((item) => item.status === 'accepted')).toBe(true);
  });

  it('writes "Network error" when the push fails with something that is not an error', async () => {
    await enqueue(['c-1']);
    vi.spyOn(backEnd, 'push').mockRejectedValueOnce('boom');
    expect(await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 1 });
    expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'unknown', last_error: 'Network error' });
  });

  it('settles a one-command push refused before sending as rejected and goes on with the rest', async () => {
    await enqueue(['c-1', 'c-2']);
    vi.spyOn(backEnd, 'push').mockImplementationOnce(() =>
      Promise.reject(new PushRefused('BODY_TOO_LARGE', 'body of 70000 bytes exceeds the limit of 65536 bytes')),
    );
    // A claim of one, so the refusal concerns exactly one command.
    const worker = new SyncWorker(store, backEnd);
    const claim = store.claimPending.bind(store);
    vi.spyOn(store, 'claimPending').mockImplementation((branch, options) => claim(branch, { ...options, maxItems: 1 }));
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 1 });
    expect(await store.getOutboxItem('c-1')).toMatchObject({
      status: 'rejected',
      result_code: 'BODY_TOO_LARGE',
      last_error: 'body of 70000 bytes exceeds the limit of 65536 bytes',
    });
    // The next flush neither pushes nor unblocks it: it waits for the owner.
    backEnd.pushes.length = 0;
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(backEnd.pushes).toEqual([]);
  });

  it('treats a refusal of a several-command batch like a lost answer', async () => {
    await enqueue(['c-1', 'c-2']);
    backEnd.nextPush = 'refuse';
    expect(await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 2 });
    expect(await statuses()).toEqual({ 'c-1': 'unknown', 'c-2': 'unknown' });
  });
});

describe('SyncWorker recovery', () => {
  it('settles a push whose answer was lost after the back end applied it, and applies it once', async () => {
    await enqueue(['c-1', 'c-2']);
    const worker = new SyncWorker(store, backEnd);
    backEnd.nextPush = 'apply-then-drop';
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 2 });
    expect(await statuses()).toEqual({ 'c-1': 'unknown', 'c-2': 'unknown' });
    await enqueue(['c-3']);
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 0 });
    expect(await statuses()).toEqual({ 'c-1': 'accepted', 'c-2': 'accepted', 'c-3': 'accepted' });
    expect(backEnd.pushes).toEqual([['c-1', 'c-2'], ['c-3']]);
    expect([...backEnd.applied.values()]).toEqual([1, 1, 1]);
  });

  it('returns an unknown command the back end never received to pending and pushes it in the same flush', async () => {
    await enqueue(['c-1']);
    const worker = new SyncWorker(store, backEnd);
    backEnd.nextPush = 'unreachable';
    await worker.flush(BRANCH, DEVICE);
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 0 });
    expect(backEnd.lookups).toEqual(['c-1']);
    expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'accepted', attempts: 2, last_error: null });
  });

  it('ends the flush with one failure and pushes nothing when the first lookup fails', async () => {
    await enqueue(['c-1', 'c-2']);
    await store.updateOutboxItem('c-1', { status: 'unknown' });
    backEnd.lookupFails = true;
    expect(await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 1 });
    expect(backEnd.pushes).toEqual([]);
    expect(await statuses()).toEqual({ 'c-1': 'unknown', 'c-2': 'pending' });
  });

  it.each([
    [CLAIM_LEASE_MS - 1_000, false],
    [CLAIM_LEASE_MS, true],
  ])('a claim %i ms old is looked up: %s', async (age, lookedUp) => {
    await enqueue(['c-1']);
    await store.claimPending(BRANCH, { maxItems: 1, maxBytes: 1, now: Date.now() - age });
    const result = await new SyncWorker(store, backEnd).flush(BRANCH, DEVICE);
    expect(backEnd.lookups.length > 0).toBe(lookedUp);
    expect(result).toEqual(lookedUp ? { synced: 1, failed: 0 } : { synced: 0, failed: 0 });
  });

  it('a reload while a push hangs neither pushes the command again nor settles it before the lease ends', async () => {
    await enqueue(['c-1']);
    const firstPage = new SyncWorker(store, backEnd);
    backEnd.nextPush = 'hang';
    void firstPage.flush(BRANCH, DEVICE);
    await vi.waitFor(() => expect(backEnd.hung).toHaveLength(1));
    // The page reloads: a new worker over a new connection to the same database.
    const reloadedStore = await IndexedDbOfflineStore.open(factory);
    const reloaded = new SyncWorker(reloadedStore, backEnd);
    expect(await reloaded.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(backEnd.pushes).toHaveLength(1);
    // The dead page never answers; once the lease has run out the command is settled by lookup.
    vi.setSystemTime(Date.now() + CLAIM_LEASE_MS);
    backEnd.hung[0]!(); // the back end applied it; the answer went to the page that is gone
    await vi.waitFor(() => expect(backEnd.applied.get('c-1')).toBe(1));
    expect(await reloaded.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(await reloadedStore.getOutboxItem('c-1')).toMatchObject({ status: 'accepted' });
    expect(backEnd.pushes).toHaveLength(1);
    reloadedStore.close();
  });
});

describe('SyncWorker concurrency', () => {
  it('a second flush of the same worker returns zeros at once without touching the store', async () => {
    await enqueue(['c-1']);
    const worker = new SyncWorker(store, backEnd);
    backEnd.nextPush = 'hang';
    const first = worker.flush(BRANCH, DEVICE);
    await vi.waitFor(() => expect(backEnd.hung).toHaveLength(1));
    const list = vi.spyOn(store, 'listOutbox');
    const claim = vi.spyOn(store, 'claimPending');
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(list).not.toHaveBeenCalled();
    expect(claim).not.toHaveBeenCalled();
    backEnd.hung[0]!();
    expect(await first).toEqual({ synced: 1, failed: 0 });
  });

  it('two tabs flushing at once push every command exactly once', async () => {
    await enqueue(commandIds(60));
    const otherTab = await IndexedDbOfflineStore.open(factory);
    const results = await Promise.all([
      new SyncWorker(store, backEnd).flush(BRANCH, DEVICE),
      new SyncWorker(otherTab, backEnd).flush(BRANCH, DEVICE),
    ]);
    expect(results[0]!.synced + results[1]!.synced).toBe(60);
    expect(backEnd.pushes.flat().sort()).toEqual(commandIds(60));
    expect([...backEnd.applied.values()].every((n) => n === 1)).toBe(true);
    otherTab.close();
  });

  it('a tab that finds another tab flushing touches nothing, so its lookups cannot undo a claim', async () => {
    await enqueue(['c-1']);
    const held = new Set<string>();
    const locks: FlushLocks = {
      async request(name, _options, callback) {
        if (held.has(name)) return callback(null);
        held.add(name);
        try {
          return await callback({ name });
        } finally {
          held.delete(name);
        }
      },
    };
    const otherTab = await IndexedDbOfflineStore.open(factory);
    backEnd.nextPush = 'hang';
    const first = new SyncWorker(store, backEnd, { locks }).flush(BRANCH, DEVICE);
    await vi.waitFor(() => expect(backEnd.hung).toHaveLength(1));
    const list = vi.spyOn(otherTab, 'listOutbox');
    const update = vi.spyOn(otherTab, 'updateOutboxItem');
    const second = new SyncWorker(otherTab, backEnd, { locks, now: () => Date.now() + 10 * CLAIM_LEASE_MS });
    expect(await second.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect(list).not.toHaveBeenCalled();
    expect(update).not.toHaveBeenCalled();
    backEnd.hung[0]!();
    expect(await first).toEqual({ synced: 1, failed: 0 });
    expect(backEnd.pushes.flat()).toEqual(['c-1']);
    otherTab.close();
  });

  it('clears its flag when the store fails, so the next flush runs', async () => {
    const worker = new SyncWorker(store, backEnd);
    vi.spyOn(store, 'listOutbox').mockRejectedValueOnce(new Error('IndexedDB transaction failed'));
    await expect(worker.flush(BRANCH, DEVICE)).rejects.toThrow('IndexedDB transaction failed');
    await enqueue(['c-1']);
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 1, failed: 0 });
  });
});

describe('SyncWorker resolutions', () => {
  it('mirrors the owner decision onto refused items and stays quiet when the lookup fails', async () => {
    await enqueue(['c-1', 'c-2', 'c-3']);
    backEnd.refuse.set('c-1', 'rejected').set('c-2', 'conflict');
    const worker = new SyncWorker(store, backEnd);
    await worker.flush(BRANCH, DEVICE);
    backEnd.resolve('c-1', 'discarded');
    backEnd.lookupFails = true;
    expect(await worker.flush(BRANCH, DEVICE)).toEqual({ synced: 0, failed: 0 });
    expect((await store.getOutboxItem('c-1'))?.resolution ?? null).toBeNull();
    backEnd.lookupFails = false;
    await worker.flush(BRANCH, DEVICE);
    expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'rejected', resolution: 'discarded' });
    expect((await store.getOutboxItem('c-2'))?.resolution ?? null).toBeNull();
  });
});

describe('canCloseShiftWithOutbox', () => {
  const item = (status: OutboxItemStatus, resolution: SyncResolution | null = null) =>
    ({ ...contractInput('c'), aggregate_id: null, status, resolution, attempts: 0, last_error: null, result_code: null, seq: 1 }) as OutboxItem;

  it.each([
    [[item('accepted')], false, { allowed: true, reason: null }],
    [[item('syncing')], true, { allowed: false, reason: 'blocking_items' }],
    [[item('unknown')], true, { allowed: false, reason: 'blocking_items' }],
    [[item('conflict'), item('pending')], true, { allowed: false, reason: 'blocking_items' }],
    [[item('rejected', 'discarded')], false, { allowed: true, reason: null }],
    [[item('pending')], false, { allowed: false, reason: 'ack_required' }],
    [[item('pending'), item('rejected', 'kept')], true, { allowed: true, reason: null }],
  ])('%j acknowledged=%s -> %j', (items, ack, expected) => {
    expect(canCloseShiftWithOutbox(items, ack)).toEqual(expected);
  });
});
