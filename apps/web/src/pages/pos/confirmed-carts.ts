// Which carts this device has confirmed lately, kept in the device's offline store. The cart in
// page storage reaches the disk lazily (seconds to a minute after a change), while an order is
// durable at once; after a crash the disk may still hold a cart that was already confirmed.
// The store's record is what tells the restore not to offer it again.
//
// Invariants:
// - An entry is written before anything of its order can be durable: before the online chain's
//   first request, before the offline outbox batch.
// - An online entry means "may have reached the back end": the cart is not offered again, unless
//   the back end answers that the entry's order does not exist (404): then the crash came between
//   the entry and the first request, nothing was made, and the cart comes back. No answer (offline,
//   a failure) counts as "may have reached it".
//   An offline entry counts only while the outbox holds its confirm command: the batch is all or
//   nothing, so a crash between the entry and the batch leaves no order and the cart comes back.
// - Entries older than a stored cart can live are pruned, and their number is capped, so the
//   record stays small over a long shift.
// - Writes to the record run one after another per store (read, add, write back), so two
//   confirms close together never lose each other's entry.
// - Only this module writes the record, so the list it last wrote is what the store holds: the
//   next write starts from it instead of reading the store again (a confirm waits for one call
//   to the device store fewer). A write that fails leaves the stored record unknown, and the
//   next write reads it again.

import type { OfflineStore } from '@morvat/offline/offline-store';
import { api, ApiError } from '../../api/client.ts';
import { confirmedCartsKey } from '@morvat/offline/offline-store';
import { CART_FUTURE_TOLERANCE_MS, CART_TTL_MS, type ConfirmedCartLedger, type StoredCart } from './cart-persistence.ts';

/** An entry older than this cannot match a cart that would still be restored. */
export const CONFIRMED_CART_KEEP_MS = CART_TTL_MS + CART_FUTURE_TOLERANCE_MS;
/** A bound on the record whatever the clock does; far above the carts of four busy hours that matter. */
export const CONFIRMED_CART_LIMIT = 200;

export interface ConfirmedCart {
  branch_id: string;
  device_id: string;
  cart_id: string;
  /** The attempt's confirm command id. */
  command_id: string;
  /** The attempt's order id (entries written before it was kept have none). */
  order_id?: string;
  online: boolean;
  /** Milliseconds since 1970, when the confirm was recorded. */
  at: number;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value.length > 0;

/** The well-formed entries of a stored record; anything else reads as no entry. */
export function parseConfirmedCarts(value: unknown): ConfirmedCart[] {
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is ConfirmedCart => {
    if (typeof entry !== 'object' || entry === null) return false;
    const e = entry as Record<string, unknown>;
    return (
      isText(e.branch_id) &&
      isText(e.device_id) &&
      isText(e.cart_id) &&
      isText(e.command_id) &&
      typeof e.online === 'boolean' &&
      (e.order_id === undefined || isText(e.order_id)) &&
      typeof e.at === 'number' &&
      Number.isFinite(e.at)
    );
  });
}

/** The record with `entry` added (once), entries too old to matter pruned, and at most the newest LIMIT kept. */
export function withConfirmedCart(list: readonly ConfirmedCart[], entry: ConfirmedCart, now: number): ConfirmedCart[] {
  const kept = list.filter(
    (e) => now - e.at <= CONFIRMED_CART_KEEP_MS && !(e.cart_id === entry.cart_id && e.command_id === entry.command_id),
  );
  kept.push(entry);
  return kept.slice(-CONFIRMED_CART_LIMIT);
}

export type StoredCartFate = 'none' | 'restore' | 'confirmed';

/** Whether the back end has an order: 'absent' only on its plain "not found". */
export type OrderPresence = 'present' | 'absent' | 'unknown';
export type OrderLookup = (orderId: string) => Promise<OrderPresence>;

/** Asks the back end for the order through the proxy. */
export const orderOnBackEnd: OrderLookup = (orderId) =>
  api('GET', `/v1/orders/${encodeURIComponent(orderId)}`).then(
    () => 'present' as const,
    (error: unknown) => (error instanceof ApiError && error.status === 404 ? 'absent' : 'unknown'),
  );

/**
 * What the restore does with the stored cart read for this branch and device (null when there is
 * none, or it is unreadable or expired): 'none' (erase the key), 'confirmed' (erase it, no notice)
 * or 'restore' (the rules of a stored cart). `queued` holds the command ids the outbox has,
 * `absent` the order ids the back end answered it does not have.
 */
export function storedCartFate(
  stored: StoredCart | null,
  branchId: string,
  deviceId: string,
  record: readonly ConfirmedCart[],
  queued: ReadonlySet<string>,
  absent: ReadonlySet<string> = new Set(),
): StoredCartFate {
  if (stored === null) return 'none';
  if (stored.cartId === null) return 'restore';
  const confirmed = record.some(
    (e) =>
      e.branch_id === branchId &&
      e.device_id === deviceId &&
      e.cart_id === stored.cartId &&
      (e.online ? e.order_id === undefined || !absent.has(e.order_id) : queued.has(e.command_id)),
  );
  return confirmed ? 'confirmed' : 'restore';
}

/** Reads the record, then asks the outbox (offline entries) and the back end (online ones) about this cart's entries only. */
export async function readConfirmedCart(
  store: OfflineStore,
  branchId: string,
  deviceId: string,
  cartId: string,
  lookup: OrderLookup,
): Promise<{ record: ConfirmedCart[]; queued: Set<string>; absent: Set<string> }> {
  const record = parseConfirmedCarts(await store.getMeta(confirmedCartsKey(deviceId)));
  const queued = new Set<string>();
  const absent = new Set<string>();
  for (const e of record) {
    if (e.cart_id !== cartId || e.branch_id !== branchId || e.device_id !== deviceId) continue;
    if (!e.online) {
      if (await store.getOutboxItem(e.command_id)) queued.add(e.command_id);
    } else if (e.order_id !== undefined && (await lookup(e.order_id)) === 'absent') {
      absent.add(e.order_id);
    }
  }
  return { record, queued, absent };
}

const writes = new WeakMap<OfflineStore, Promise<unknown>>();
/** Per store, per key: the record as this module last wrote it. */
const written = new WeakMap<OfflineStore, Map<string, readonly ConfirmedCart[]>>();

const isDamagedRecord = (error: unknown) =>
  typeof error === 'object' && error !== null && (error as { code?: unknown }).code === 'STORED_DATA_INVALID';

/** Adds an entry to the device's record; resolves once it is in the store. */
export function recordConfirmedCart(store: OfflineStore, entry: ConfirmedCart, now: number = Date.now()): Promise<void> {
  const key = confirmedCartsKey(entry.device_id);
  const write = async () => {
    let known = written.get(store);
    if (!known) written.set(store, (known = new Map()));
    let list = known.get(key);
    if (list === undefined) {
      try {
        list = parseConfirmedCarts(await store.getMeta(key));
      } catch (error) {
        // A damaged record is replaced rather than left to block every confirm after it.
        if (!isDamagedRecord(error)) throw error;
        list = [];
      }
    }
    const next = withConfirmedCart(list, entry, now);
    known.delete(key);
    await store.setMeta(key, next);
    known.set(key, next);
  };
  const before = writes.get(store) ?? Promise.resolve();
  const done = before.then(write, write);
  writes.set(store, done.catch(() => undefined));
  return done;
}

/** The ledger over the workspace's store: no store or no device means nothing is recorded or found. */
export function confirmedCartLedger(
  storeRef: { readonly current: OfflineStore | null | undefined },
  branchId: string,
  deviceId: string | null,
  lookup: OrderLookup = orderOnBackEnd,
): ConfirmedCartLedger {
  return {
    async isConfirmed(stored) {
      const store = storeRef.current;
      if (!store || !deviceId || stored.cartId === null) return false;
      const { record, queued, absent } = await readConfirmedCart(store, branchId, deviceId, stored.cartId, lookup);
      return storedCartFate(stored, branchId, deviceId, record, queued, absent) === 'confirmed';
    },
    async record(cartId, commandId, online, orderId) {
      const store = storeRef.current;
      if (!store || !deviceId) return;
      await recordConfirmedCart(store, {
        branch_id: branchId,
        device_id: deviceId,
        cart_id: cartId,
        command_id: commandId,
        order_id: orderId,
        online,
        at: Date.now(),
      });
    },
  };
}
