import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import { confirmedCartsKey, type OutboxInput } from '@morvat/offline/offline-store';
import { CART_TTL_MS, cartStorageKey, readStoredCart } from './cart-persistence';
import {
  CONFIRMED_CART_KEEP_MS,
  CONFIRMED_CART_LIMIT,
  confirmedCartLedger,
  storedCartFate,
  withConfirmedCart,
  type ConfirmedCart,
} from './confirmed-carts';

const BRANCH = 'b1';
const DEVICE = 'd1';
const NOW = 1_800_000_000_000;
const CART = 'cart-a';

const entry = (extra: Partial<ConfirmedCart> = {}): ConfirmedCart => ({
  branch_id: BRANCH,
  device_id: DEVICE,
  cart_id: CART,
  command_id: 'confirm-1',
  online: true,
  at: NOW - 1000,
  ...extra,
});
const storeCart = (value: object) => localStorage.setItem(cartStorageKey(BRANCH, DEVICE), JSON.stringify(value));
const line = { productId: 'latte', variantId: 'm', optionIds: [], note: null, quantity: 1 };

beforeEach(() => localStorage.clear());

describe('the fate of a stored cart at the restore', () => {
  it.each<[string, object | null, ConfirmedCart[], string[], string, string[]?]>([
    ['no stored cart', null, [entry()], [], 'none'],
    ['a cart expired, though recorded', { savedAt: NOW - CART_TTL_MS - 1, lines: [line], cartId: CART }, [entry()], [], 'none'],
    ['a cart not recorded', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ cart_id: 'cart-b' })], [], 'restore'],
    ['a cart confirmed online', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry()], [], 'confirmed'],
    ['a cart confirmed online, its order on the back end or unanswered', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ order_id: 'o1' })], [], 'confirmed', ['o2']],
    ['a cart recorded online whose order the back end does not have', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ order_id: 'o1' })], [], 'restore', ['o1']],
    ['one attempt absent, a later one made', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ order_id: 'o1' }), entry({ command_id: 'confirm-2', order_id: 'o2' })], [], 'confirmed', ['o1']],
    ['a cart confirmed offline, its batch in the outbox', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ online: false })], ['confirm-1'], 'confirmed'],
    ['a cart recorded offline whose batch never landed', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ online: false })], [], 'restore'],
    ['a cart recorded for another branch', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ branch_id: 'b2' })], [], 'restore'],
    ['a cart recorded for another device', { savedAt: NOW - 5000, lines: [line], cartId: CART }, [entry({ device_id: 'd2' })], [], 'restore'],
    ['a cart saved without an identity', { savedAt: NOW - 5000, lines: [line] }, [entry()], [], 'restore'],
  ])('%s: %s', (_, saved, record, queued, fate, absent = []) => {
    if (saved) storeCart(saved);
    const stored = readStoredCart(BRANCH, DEVICE, NOW);
    expect(storedCartFate(stored, BRANCH, DEVICE, record, new Set(queued), new Set(absent))).toBe(fate);
  });
});

describe('the record', () => {
  it('prunes what is too old to matter, keeps one entry per cart and attempt, and is bounded', () => {
    const old = entry({ cart_id: 'old', at: NOW - CONFIRMED_CART_KEEP_MS - 1 });
    const kept = entry({ cart_id: 'kept', at: NOW - CONFIRMED_CART_KEEP_MS });
    expect(withConfirmedCart([old, kept, entry()], entry({ at: NOW }), NOW)).toEqual([kept, entry({ at: NOW })]);
    const many = Array.from({ length: CONFIRMED_CART_LIMIT + 5 }, (_, i) => entry({ cart_id: `c${i}`, at: NOW - i }));
    const bounded = withConfirmedCart(many, entry({ at: NOW }), NOW);
    expect(bounded).toHaveLength(CONFIRMED_CART_LIMIT);
    expect(bounded.at(-1)).toEqual(entry({ at: NOW }));
  });

  it('through the offline store: an offline record counts once its batch is queued; records made together all stay', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    const asked: string[] = [];
    const ledger = confirmedCartLedger({ current: store }, BRANCH, DEVICE, async (orderId) => {
      asked.push(orderId);
      return orderId === 'o3' ? 'absent' : 'unknown';
    });
    const stored = { cartId: CART, lines: [] };
    await Promise.all([
      ledger.record(CART, 'confirm-1', false, 'o1'),
      ledger.record('cart-b', 'confirm-2', true, 'o2'),
      ledger.record('cart-c', 'confirm-3', true, 'o3'),
    ]);
    expect(await store.getMeta<ConfirmedCart[]>(confirmedCartsKey(DEVICE))).toHaveLength(3);
    expect(await ledger.isConfirmed(stored)).toBe(false);
    const confirm: OutboxInput = {
      command_id: 'confirm-1',
      command_type: 'order.confirm',
      schema_version: 1,
      branch_id: BRANCH,
      device_id: DEVICE,
      aggregate_id: 'o1',
      occurred_at: new Date(NOW).toISOString(),
      payload: {},
    };
    await store.enqueueOutboxBatch([confirm]);
    expect(await ledger.isConfirmed(stored)).toBe(true);
    expect(await ledger.isConfirmed({ cartId: 'cart-b', lines: [] })).toBe(true);
    // Online: a back end that answers "not found" gives the cart back; no answer does not.
    expect(await ledger.isConfirmed({ cartId: 'cart-c', lines: [] })).toBe(false);
    expect(asked).toEqual(['o2', 'o3']);
    // Another device on the same browser store knows nothing of these carts.
    expect(await confirmedCartLedger({ current: store }, BRANCH, 'd2').isConfirmed({ cartId: 'cart-b', lines: [] })).toBe(false);
  });

  it('writes over a damaged record instead of failing every confirm after it', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    const getMeta = store.getMeta.bind(store);
    let damaged = true;
    store.getMeta = (key) => (damaged ? Promise.reject(Object.assign(new Error('stored data is invalid'), { code: 'STORED_DATA_INVALID' })) : getMeta(key));
    const ledger = confirmedCartLedger({ current: store }, BRANCH, DEVICE, async () => 'unknown');
    await ledger.record(CART, 'confirm-1', true, 'o1');
    damaged = false;
    expect(await ledger.isConfirmed({ cartId: CART, lines: [] })).toBe(true);
    // Any other failure to read the record fails the confirm.
    const other = await IndexedDbOfflineStore.open(new IDBFactory());
    other.getMeta = () => Promise.reject(new Error('bridge gone'));
    await expect(confirmedCartLedger({ current: other }, BRANCH, DEVICE).record('cart-b', 'confirm-2', true, 'o2')).rejects.toThrow('bridge gone');
  });

  it('reads the stored record once, then writes from what it wrote; after a failed write it reads again', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    await store.setMeta(confirmedCartsKey(DEVICE), [entry({ cart_id: 'before', at: Date.now() })]);
    const calls: string[] = [];
    const getMeta = store.getMeta.bind(store);
    const setMeta = store.setMeta.bind(store);
    let failWrite = false;
    store.getMeta = (key) => (calls.push('read'), getMeta(key));
    store.setMeta = (key, value) => (calls.push('write'), failWrite ? Promise.reject(new Error('disk full')) : setMeta(key, value));
    const ledger = confirmedCartLedger({ current: store }, BRANCH, DEVICE, async () => 'unknown');
    await ledger.record('cart-1', 'confirm-1', true, 'o1');
    await ledger.record('cart-2', 'confirm-2', true, 'o2');
    expect(calls).toEqual(['read', 'write', 'write']);
    failWrite = true;
    await expect(ledger.record('cart-3', 'confirm-3', true, 'o3')).rejects.toThrow('disk full');
    failWrite = false;
    await ledger.record('cart-4', 'confirm-4', true, 'o4');
    expect(calls).toEqual(['read', 'write', 'write', 'write', 'read', 'write']);
    const stored = (await getMeta<ConfirmedCart[]>(confirmedCartsKey(DEVICE)))!.map((e) => e.cart_id);
    expect(stored).toEqual(['before', 'cart-1', 'cart-2', 'cart-4']);
  });
});
