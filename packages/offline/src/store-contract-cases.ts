// The behaviour every OfflineStore adapter must show, as one table of cases that each
// adapter's test file runs against its own store. The cases use one branch and one
// device, the identity a native store is opened for.

import { describe, expect, it } from 'vitest';
import { outboxWireBytes, type OfflineStore, type OutboxInput, type OutboxItem } from './offline-store.ts';

export const CONTRACT_BRANCH = 'branch-1';
/** A UUID, as the native store requires of an activated device. */
export const CONTRACT_DEVICE = '3f1c2b7a-9d4e-4c1a-8b2f-6e5d4c3b2a10';

export interface ContractHarness {
  store: OfflineStore;
  /** Sets the clock that the store's enqueue uses; absent when the store runs on the real clock. */
  setNow?(ms: number): void;
  /** Whether the store keeps commands of several branches (the native store holds one). */
  multiBranch: boolean;
  dispose?(): void | Promise<void>;
}

export function contractInput(commandId: string, overrides: Partial<OutboxInput> = {}): OutboxInput {
  return {
    command_id: commandId,
    command_type: 'order.add_line',
    schema_version: 1,
    branch_id: CONTRACT_BRANCH,
    device_id: CONTRACT_DEVICE,
    aggregate_id: 'order-1',
    occurred_at: '2026-12-17T01:00:00.000Z',
    payload: { product_id: 'p-1', quantity: 1 },
    ...overrides,
  };
}

interface ContractCase {
  name: string;
  onlyMultiBranch?: boolean;
  needsClock?: boolean;
  run(h: ContractHarness): Promise<void>;
}

const ids = (items: OutboxItem[]): string[] => items.map((item) => item.command_id);

/** Queues the given ids and leaves the chosen ones in a settled status. */
async function queue(store: OfflineStore, commandIds: string[], statuses: Record<string, OutboxItem['status']> = {}) {
  const items = await store.enqueueOutboxBatch(commandIds.map((id) => contractInput(id)));
  for (const [id, status] of Object.entries(statuses)) await store.updateOutboxItem(id, { status });
  return items;
}

const claimAll = { maxItems: 50, maxBytes: 49152, now: 5_000 };

export const OFFLINE_STORE_CASES: ContractCase[] = [
  {
    name: 'meta values round-trip under their key prefixes and a key never set reads as null',
    async run({ store }) {
      expect(await store.getMeta(`locked:${CONTRACT_DEVICE}`)).toBeNull();
      await store.setMeta(`locked:${CONTRACT_DEVICE}`, true);
      expect(await store.getMeta(`locked:${CONTRACT_DEVICE}`)).toBe(true);
      await store.saveBootstrap(CONTRACT_BRANCH, { branch: { id: CONTRACT_BRANCH }, tables: [] });
      expect(await store.getMeta(`bootstrap:${CONTRACT_BRANCH}`)).toEqual({ branch: { id: CONTRACT_BRANCH }, tables: [] });
      await store.saveOfflineGrant(CONTRACT_DEVICE, { payload: { grant_id: 'g' }, signature: 's' });
      expect(await store.loadOfflineGrant(CONTRACT_DEVICE)).toEqual({ payload: { grant_id: 'g' }, signature: 's' });
      await store.saveActiveShift(CONTRACT_BRANCH, { id: 'shift-1' });
      expect(await store.loadActiveShift(CONTRACT_BRANCH)).toEqual({ id: 'shift-1' });
      await store.saveActiveShift(CONTRACT_BRANCH, null);
      expect(await store.loadActiveShift(CONTRACT_BRANCH)).toBeNull();
    },
  },
  {
    name: 'putOrder replaces a document by id and listOrders returns the branch in id order',
    async run({ store }) {
      await store.putOrder({ id: 'o-2', branch_id: CONTRACT_BRANCH, total: 1 });
      await store.putOrder({ id: 'o-1', branch_id: CONTRACT_BRANCH, total: 1 });
      await store.putOrder({ id: 'o-2', branch_id: CONTRACT_BRANCH, total: 2 });
      expect(await store.listOrders(CONTRACT_BRANCH)).toEqual([
        { id: 'o-1', branch_id: CONTRACT_BRANCH, total: 1 },
        { id: 'o-2', branch_id: CONTRACT_BRANCH, total: 2 },
      ]);
    },
  },
  {
    name: 'a batch within one millisecond gets consecutive seq values and a later batch stays above them when the clock goes back',
    needsClock: true,
    async run({ store, setNow }) {
      if (!setNow) return;
      setNow(1_000);
      const first = await store.enqueueOutboxBatch([contractInput('c-1'), contractInput('c-2'), contractInput('c-3')]);
      expect(first.map((item) => item.seq)).toEqual([1_000, 1_001, 1_002]);
      expect(first.every((item) => item.status === 'pending' && item.attempts === 0)).toBe(true);
      expect(first[0]).toMatchObject({ last_error: null, result_code: null, aggregate_id: 'order-1' });
      expect(await store.getMeta('outbox:last_seq')).toBe(1_002);
      setNow(500);
      const later = await store.enqueueOutbox(contractInput('c-4'));
      expect(later.seq).toBe(1_003);
      setNow(9_000);
      expect((await store.enqueueOutbox(contractInput('c-5'))).seq).toBe(9_000);
    },
  },
  {
    name: 'a command already queued comes back unchanged while the rest of the batch is queued',
    async run({ store }) {
      await store.enqueueOutbox(contractInput('c-1'));
      await store.markOutboxFromServer('c-1', 'accepted', 'OK');
      const stored = await store.getOutboxItem('c-1');
      const items = await store.enqueueOutboxBatch([
        contractInput('c-1', { payload: { changed: true } }),
        contractInput('c-2'),
        contractInput('c-2'),
      ]);
      expect(items[0]).toEqual(stored);
      expect(items[1]).toMatchObject({ command_id: 'c-2', status: 'pending' });
      expect(items[1]!.seq).toBeGreaterThan(stored!.seq);
      expect(items[2]).toEqual(items[1]);
      expect(await store.getMeta('outbox:last_seq')).toBe(items[1]!.seq);
    },
  },
  {
    name: 'an item handed back for queueing is stored as a new pending command without its bookkeeping',
    async run({ store }) {
      const requeued = {
        ...contractInput('c-9'),
        status: 'rejected',
        attempts: 3,
        seq: 7,
        claimed_at: 12,
        resolution: 'kept',
        last_error: 'X',
        result_code: 'X',
      } as OutboxInput;
      const item = await store.enqueueOutbox(requeued);
      expect(item).toMatchObject({ status: 'pending', attempts: 0, last_error: null, result_code: null });
      expect(item.seq).not.toBe(7);
      expect(item.resolution ?? null).toBeNull();
      expect(item.claimed_at ?? null).toBeNull();
    },
  },
  {
    name: 'a batch with an input that cannot be stored queues nothing',
    async run({ store }) {
      const cyclic: Record<string, unknown> = { f: () => 1 };
      cyclic.self = cyclic;
      await expect(
        store.enqueueOutboxBatch([contractInput('c-1'), contractInput('c-2', { payload: cyclic as never })]),
      ).rejects.toBeDefined();
      expect(await store.listOutbox()).toEqual([]);
      expect(await store.getMeta('outbox:last_seq')).toBeNull();
    },
  },
  {
    name: 'claim takes pending commands oldest first, marks them syncing and bounds the batch by count and wire bytes',
    async run({ store }) {
      await queue(store, ['c-1', 'c-2', 'c-3']);
      expect(await store.claimPending(CONTRACT_BRANCH, { ...claimAll, maxItems: 0 })).toEqual([]);
      const size = outboxWireBytes(contractInput('c-1')) + 1;
      const two = await store.claimPending(CONTRACT_BRANCH, { maxItems: 5, maxBytes: 2 * size, now: 7_000 });
      expect(ids(two)).toEqual(['c-1', 'c-2']);
      expect(two[0]).toMatchObject({ status: 'syncing', attempts: 1, claimed_at: 7_000 });
      expect(await store.getOutboxItem('c-2')).toMatchObject({ status: 'syncing', attempts: 1, claimed_at: 7_000 });
      await store.updateOutboxItem('c-1', { status: 'pending' });
      await store.updateOutboxItem('c-2', { status: 'pending' });
      const one = await store.claimPending(CONTRACT_BRANCH, { maxItems: 5, maxBytes: 2 * size - 1, now: 8_000 });
      expect(ids(one)).toEqual(['c-1']);
      expect(one[0]).toMatchObject({ attempts: 2, claimed_at: 8_000 });
    },
  },
  {
    name: 'claim takes one command even when it alone exceeds maxBytes',
    async run({ store }) {
      await queue(store, ['c-1', 'c-2']);
      expect(ids(await store.claimPending(CONTRACT_BRANCH, { ...claimAll, maxBytes: 0 }))).toEqual(['c-1']);
    },
  },
  {
    name: 'claim takes nothing while an item of the branch is unknown or syncing',
    async run({ store }) {
      await queue(store, ['c-1', 'c-2', 'c-3'], { 'c-1': 'unknown' });
      expect(await store.claimPending(CONTRACT_BRANCH, claimAll)).toEqual([]);
      await store.updateOutboxItem('c-1', { status: 'syncing' });
      expect(await store.claimPending(CONTRACT_BRANCH, claimAll)).toEqual([]);
      expect((await store.listOutbox(CONTRACT_BRANCH)).map((item) => item.status)).toEqual([
        'syncing',
        'pending',
        'pending',
      ]);
    },
  },
  {
    name: 'claim passes over settled items between pending ones without counting them',
    async run({ store }) {
      await queue(store, ['c-1', 'c-2', 'c-3', 'c-4', 'c-5'], { 'c-1': 'accepted', 'c-2': 'rejected', 'c-4': 'conflict' });
      expect(ids(await store.claimPending(CONTRACT_BRANCH, { ...claimAll, maxItems: 2 }))).toEqual(['c-3', 'c-5']);
    },
  },
  {
    name: 'items of another branch neither block nor join the claim, and listOutbox() lists every branch',
    onlyMultiBranch: true,
    async run({ store }) {
      await store.enqueueOutbox(contractInput('other-1', { branch_id: 'branch-2' }));
      await store.updateOutboxItem('other-1', { status: 'unknown' });
      await store.enqueueOutbox(contractInput('c-1'));
      expect(ids(await store.claimPending(CONTRACT_BRANCH, claimAll))).toEqual(['c-1']);
      expect(ids(await store.listOutbox())).toEqual(['other-1', 'c-1']);
      expect(ids(await store.listOutbox(CONTRACT_BRANCH))).toEqual(['c-1']);
    },
  },
  {
    name: 'countOutbox counts the items without a resolution by status',
    async run({ store }) {
      expect(await store.countOutbox(CONTRACT_BRANCH)).toEqual({});
      await queue(store, ['c-1', 'c-2', 'c-3', 'c-4'], { 'c-1': 'accepted', 'c-2': 'rejected', 'c-3': 'rejected' });
      await store.updateOutboxItem('c-3', { resolution: 'discarded' });
      const counts = { accepted: 1, rejected: 1, pending: 1 };
      expect(await store.countOutbox(CONTRACT_BRANCH)).toEqual(counts);
      expect(await store.countOutbox()).toEqual(counts);
    },
  },
  {
    name: 'updateOutboxItem merges the patch, keeps absent members and ignores an unknown command',
    async run({ store }) {
      await queue(store, ['c-1']);
      await store.updateOutboxItem('c-1', { status: 'unknown', last_error: 'timeout' });
      await store.updateOutboxItem('c-1', { status: 'pending' });
      expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'pending', last_error: 'timeout' });
      await store.updateOutboxItem('c-1', { last_error: null, resolution: 'discarded' });
      expect(await store.getOutboxItem('c-1')).toMatchObject({ last_error: null, resolution: 'discarded' });
      const before = await store.listOutbox();
      await store.updateOutboxItem('nope', { status: 'accepted' });
      expect(await store.listOutbox()).toEqual(before);
      expect(await store.getOutboxItem('nope')).toBeNull();
    },
  },
  {
    name: 'markOutboxFromServer clears last_error on acceptance and sets it to the code on refusal',
    async run({ store }) {
      await queue(store, ['c-1', 'c-2']);
      await store.updateOutboxItem('c-1', { last_error: 'network unavailable' });
      await store.markOutboxFromServer('c-1', 'accepted', 'OK');
      await store.markOutboxFromServer('c-2', 'rejected', 'PRICE_CHANGED');
      expect(await store.getOutboxItem('c-1')).toMatchObject({ status: 'accepted', result_code: 'OK', last_error: null });
      expect(await store.getOutboxItem('c-2')).toMatchObject({
        status: 'rejected',
        result_code: 'PRICE_CHANGED',
        last_error: 'PRICE_CHANGED',
      });
    },
  },
];

/** Runs the whole table against one adapter; make gives a fresh, empty store per case. */
export function describeOfflineStoreContract(adapter: string, make: () => Promise<ContractHarness>): void {
  describe(`${adapter} meets the offline store contract`, () => {
    for (const testCase of OFFLINE_STORE_CASES) {
      it(testCase.name, async (context) => {
        const harness = await make();
        try {
          if ((testCase.onlyMultiBranch && !harness.multiBranch) || (testCase.needsClock && !harness.setNow)) {
            context.skip();
            return;
          }
          await testCase.run(harness);
        } finally {
          await harness.dispose?.();
        }
      });
    }
  });
}
