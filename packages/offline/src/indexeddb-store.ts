// The browser twin of the offline store: one IndexedDB database shared by every tab of
// the origin. Each operation is one transaction; read-write transactions over the same
// stores run one after another across tabs, which is what makes the claim and the
// enqueue atomic. The twin checks no input: the native store's bounds are its own.

import {
  BaseOfflineStore,
  compareOutboxOrder,
  outboxInputMembers,
  outboxWireBytes,
  type ClaimOptions,
  type OrderDocument,
  type OutboxInput,
  type OutboxItem,
  type OutboxItemPatch,
} from './offline-store.ts';

export const OFFLINE_DB_NAME = 'tovrel_pos_offline';
export const OFFLINE_DB_VERSION = 1;
/** Meta key of the outbox sequence counter, a plain number. */
export const OUTBOX_SEQ_KEY = 'outbox:last_seq';

const META = 'meta';
const ORDERS = 'orders';
const OUTBOX = 'outbox';

interface MetaRecord {
  key: string;
  value: unknown;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

/** Settles when the transaction commits; rejects on its error or abort. */
function completion(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

function abortQuietly(tx: IDBTransaction): void {
  try {
    tx.abort();
  } catch {
    // Already finished: nothing left to undo.
  }
}

/**
 * Runs body inside one transaction and resolves with its result once the transaction
 * has committed. A failing body aborts the transaction, so nothing it wrote remains.
 */
async function inTransaction<T>(
  db: IDBDatabase,
  stores: string[],
  mode: IDBTransactionMode,
  body: (tx: IDBTransaction) => Promise<T>,
): Promise<T> {
  const tx = db.transaction(stores, mode);
  const done = completion(tx);
  let result: T;
  try {
    result = await body(tx);
  } catch (error) {
    abortQuietly(tx);
    done.catch(() => undefined);
    throw error;
  }
  await done;
  return result;
}

export class IndexedDbOfflineStore extends BaseOfflineStore {
  private constructor(private readonly db: IDBDatabase) {
    super();
  }

  static open(
    factory: IDBFactory | undefined = globalThis.indexedDB,
    name: string = OFFLINE_DB_NAME,
  ): Promise<IndexedDbOfflineStore> {
    if (!factory) return Promise.reject(new Error('IndexedDB is not available in this environment'));
    return new Promise((resolve, reject) => {
      let req: IDBOpenDBRequest;
      try {
        req = factory.open(name, OFFLINE_DB_VERSION);
      } catch (error) {
        reject(error);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(META)) db.createObjectStore(META, { keyPath: 'key' });
        if (!db.objectStoreNames.contains(ORDERS)) db.createObjectStore(ORDERS, { keyPath: 'id' });
        if (!db.objectStoreNames.contains(OUTBOX)) {
          const outbox = db.createObjectStore(OUTBOX, { keyPath: 'command_id' });
          outbox.createIndex('by_seq', 'seq', { unique: false });
          outbox.createIndex('by_status', 'status', { unique: false });
        }
      };
      req.onsuccess = () => resolve(new IndexedDbOfflineStore(req.result));
      req.onerror = () => reject(req.error ?? new Error('Failed to open IndexedDB'));
    });
  }

  close(): void {
    this.db.close();
  }

  getMeta<T = unknown>(key: string): Promise<T | null> {
    return inTransaction(this.db, [META], 'readonly', async (tx) => {
      const record = await request<MetaRecord | undefined>(tx.objectStore(META).get(key));
      return record === undefined ? null : ((record.value ?? null) as T | null);
    });
  }

  setMeta(key: string, value: unknown): Promise<void> {
    return inTransaction(this.db, [META], 'readwrite', async (tx) => {
      await request(tx.objectStore(META).put({ key, value } satisfies MetaRecord));
    });
  }

  putOrder(order: OrderDocument): Promise<void> {
    return inTransaction(this.db, [ORDERS], 'readwrite', async (tx) => {
      await request(tx.objectStore(ORDERS).put(order));
    });
  }

  listOrders<T = OrderDocument>(branchId: string): Promise<T[]> {
    return inTransaction(this.db, [ORDERS], 'readonly', async (tx) => {
      const all = await request<OrderDocument[]>(tx.objectStore(ORDERS).getAll());
      return all.filter((order) => order.branch_id === branchId) as T[];
    });
  }

  enqueueOutboxBatch(inputs: readonly OutboxInput[]): Promise<OutboxItem[]> {
    return inTransaction(this.db, [META, OUTBOX], 'readwrite', async (tx) => {
      const meta = tx.objectStore(META);
      const outbox = tx.objectStore(OUTBOX);
      const counter = await request<MetaRecord | undefined>(meta.get(OUTBOX_SEQ_KEY));
      const last = typeof counter?.value === 'number' ? counter.value : 0;
      let seq = last;
      const items: OutboxItem[] = [];
      for (const input of inputs) {
        const existing = await request<OutboxItem | undefined>(outbox.get(input.command_id));
        if (existing !== undefined) {
          items.push(existing);
          continue;
        }
        // The time keeps seq meaningful across devices; +1 keeps the causal order of
        // commands queued within one millisecond or after the clock was set back.
        seq = Math.max(Date.now(), seq + 1);
        const item: OutboxItem = {
          ...outboxInputMembers(input),
          status: 'pending',
          attempts: 0,
          last_error: null,
          result_code: null,
          seq,
        };
        await request(outbox.put(item));
        items.push(item);
      }
      if (seq !== last) await request(meta.put({ key: OUTBOX_SEQ_KEY, value: seq } satisfies MetaRecord));
      return items;
    });
  }

  claimPending(branchId: string, options: ClaimOptions): Promise<OutboxItem[]> {
    return inTransaction(this.db, [OUTBOX], 'readwrite', async (tx) => {
      const outbox = tx.objectStore(OUTBOX);
      const all = await request<OutboxItem[]>(outbox.getAll());
      const items = all.filter((item) => item.branch_id === branchId).sort(compareOutboxOrder);
      if (items.some((item) => item.status === 'syncing' || item.status === 'unknown')) return [];
      const claimed: OutboxItem[] = [];
      let total = 0;
      for (const item of items) {
        if (item.status !== 'pending') continue;
        if (claimed.length >= options.maxItems) break;
        const size = outboxWireBytes(item) + 1;
        if (claimed.length > 0 && total + size > options.maxBytes) break;
        total += size;
        const next: OutboxItem = { ...item, status: 'syncing', attempts: item.attempts + 1, claimed_at: options.now };
        await request(outbox.put(next));
        claimed.push(next);
      }
      return claimed;
    });
  }

  getOutboxItem(commandId: string): Promise<OutboxItem | null> {
    return inTransaction(this.db, [OUTBOX], 'readonly', async (tx) => {
      const item = await request<OutboxItem | undefined>(tx.objectStore(OUTBOX).get(commandId));
      return item ?? null;
    });
  }

  listOutbox(branchId?: string): Promise<OutboxItem[]> {
    return inTransaction(this.db, [OUTBOX], 'readonly', async (tx) => {
      const all = await request<OutboxItem[]>(tx.objectStore(OUTBOX).getAll());
      const items = branchId ? all.filter((item) => item.branch_id === branchId) : all;
      return items.sort(compareOutboxOrder);
    });
  }

  updateOutboxItem(commandId: string, patch: OutboxItemPatch): Promise<void> {
    return inTransaction(this.db, [OUTBOX], 'readwrite', async (tx) => {
      const outbox = tx.objectStore(OUTBOX);
      const item = await request<OutboxItem | undefined>(outbox.get(commandId));
      if (item !== undefined) await request(outbox.put({ ...item, ...patch }));
    });
  }
}
