// The cart kept in page storage per branch and device, so the order being built survives a reload
// or a crashed page for four hours. Only the cashier's choices are stored; names and prices are
// rebuilt from the current catalogue when the cart is read back, and what is no longer sold is
// dropped and counted.
import { useCallback, useEffect, useRef } from 'react';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { pageStorage } from '../../lib/page-storage';
import { EMPTY_CART, normalizeNote, noteProblem, type Cart, type CartItem, type CartLineInput } from './cart';
import { groupsOf, isOptionPickable, resolveOptionsSelection } from './options';

export const CART_TTL_MS = 4 * 60 * 60 * 1000;
/** A save dated further ahead than this is not trusted (a clock set back since). */
export const CART_FUTURE_TOLERANCE_MS = 60_000;

export const cartStorageKey = (branchId: string, deviceId: string): string => `tovrel_cart:${branchId}:${deviceId}`;

export interface StoredLine {
  productId: string;
  variantId: string;
  optionIds: readonly unknown[];
  note: string | null;
  quantity: number;
}

export interface LoadedCart {
  lines: CartLineInput[];
  dropped: number;
}

export interface RepriceUpdate {
  key: string;
  /** The re-priced line, or null when the line is no longer sold. */
  line: CartLineInput | null;
}

/**
 * `cartId` is the cart's identity, kept from its first line until its order is accepted; the
 * record of confirmed carts names carts by it.
 */
export function saveCart(
  branchId: string,
  deviceId: string | null,
  items: Cart,
  now: number = Date.now(),
  storage: Storage | null = pageStorage(),
  cartId: string | null = null,
): void {
  if (!deviceId || !storage) return;
  const key = cartStorageKey(branchId, deviceId);
  try {
    if (items.length === 0) {
      storage.removeItem(key);
      return;
    }
    const lines = items.map((item) => ({
      productId: item.product.id,
      variantId: item.variantId,
      optionIds: item.optionIds,
      note: item.note,
      quantity: item.quantity,
    }));
    storage.setItem(key, JSON.stringify(cartId === null ? { savedAt: now, lines } : { savedAt: now, lines, cartId }));
  } catch {
    // unavailable, full or refused: the cart lives in memory only
  }
}

function isStoredLine(value: unknown): value is StoredLine {
  if (typeof value !== 'object' || value === null) return false;
  const line = value as Record<string, unknown>;
  return (
    typeof line.productId === 'string' &&
    typeof line.variantId === 'string' &&
    Array.isArray(line.optionIds) &&
    (line.note === undefined || line.note === null || typeof line.note === 'string') &&
    typeof line.quantity === 'number' &&
    Number.isInteger(line.quantity) &&
    line.quantity > 0
  );
}

/** A stored cart as read back: its identity (null for a cart saved without one) and its well-formed lines. */
export interface StoredCart {
  cartId: string | null;
  lines: StoredLine[];
}

/** The stored cart, or null for a missing, unreadable, expired or future-dated one. */
export function readStoredCart(
  branchId: string,
  deviceId: string,
  now: number,
  storage: Storage | null = pageStorage(),
): StoredCart | null {
  let value: unknown;
  try {
    const text = storage?.getItem(cartStorageKey(branchId, deviceId)) ?? null;
    if (text === null) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { savedAt, lines, cartId } = value as Record<string, unknown>;
  if (typeof savedAt !== 'number' || !Number.isFinite(savedAt) || !Array.isArray(lines)) return null;
  if (now - savedAt > CART_TTL_MS || savedAt - now > CART_FUTURE_TOLERANCE_MS) return null;
  return {
    cartId: typeof cartId === 'string' && cartId.length > 0 ? cartId : null,
    lines: lines.filter(isStoredLine).map((line) => ({ ...line, note: line.note ?? null })),
  };
}

/** The well-formed stored lines, or none for a missing, unreadable, expired or future-dated cart. */
export function readStoredLines(
  branchId: string,
  deviceId: string,
  now: number,
  storage: Storage | null = pageStorage(),
): StoredLine[] {
  return readStoredCart(branchId, deviceId, now, storage)?.lines ?? [];
}

/** A stored line against the catalogue: the line as sold today, or null when it cannot be sold. */
export function resolveStoredLine(line: StoredLine, catalog: CatalogDto): CartLineInput | null {
  const product = catalog.products.find((candidate) => candidate.id === line.productId);
  if (!product || !product.available) return null;
  const variant = product.variants.find((candidate) => candidate.id === line.variantId && candidate.active);
  if (!variant) return null;
  const optionIds = line.optionIds;
  if (!optionIds.every((id): id is string => typeof id === 'string')) return null;
  if (new Set(optionIds).size !== optionIds.length) return null;
  const groups = groupsOf(product, catalog);
  const sellable = optionIds.every((id) =>
    groups.some((group) => group.options.some((option) => option.id === id && isOptionPickable(option))),
  );
  if (!sellable) return null;
  // A note the back end would refuse could only come from a damaged store; the line goes with it.
  if (noteProblem(line.note) !== null) return null;
  const resolved = resolveOptionsSelection(product, catalog, variant.id, optionIds);
  if (!resolved.ok) return null;
  return {
    product,
    variantId: variant.id,
    variantName: resolved.variant.name,
    optionIds: [...optionIds],
    unitTotalMinor: resolved.unitTotalMinor,
    note: normalizeNote(line.note),
    quantity: line.quantity,
  };
}

/** Stored lines against the catalogue: those still sold, and how many were dropped. */
export function resolveStoredLines(stored: readonly StoredLine[], catalog: CatalogDto): LoadedCart {
  const lines: CartLineInput[] = [];
  let dropped = 0;
  for (const line of stored) {
    const resolved = resolveStoredLine(line, catalog);
    if (resolved) lines.push(resolved);
    else dropped += 1;
  }
  return { lines, dropped };
}

export function loadCart(
  branchId: string,
  deviceId: string | null,
  catalog: CatalogDto,
  now: number = Date.now(),
  storage: Storage | null = pageStorage(),
): LoadedCart {
  if (!deviceId) return { lines: [], dropped: 0 };
  return resolveStoredLines(readStoredLines(branchId, deviceId, now, storage), catalog);
}

/** Lines whose price changed (re-priced) or that are no longer sold (null); unchanged lines give nothing. */
export function repriceCart(items: Cart, catalog: CatalogDto): { updates: RepriceUpdate[] } {
  const updates: RepriceUpdate[] = [];
  for (const item of items) {
    const line = resolveStoredLine(
      {
        productId: item.product.id,
        variantId: item.variantId,
        optionIds: item.optionIds,
        note: item.note,
        quantity: item.quantity,
      },
      catalog,
    );
    if (line === null) updates.push({ key: item.key, line: null });
    else if (line.unitTotalMinor !== item.unitTotalMinor) updates.push({ key: item.key, line });
  }
  return { updates };
}

/** Removes the stored cart of this branch and device. */
export function eraseStoredCart(branchId: string, deviceId: string | null, storage: Storage | null = pageStorage()): void {
  saveCart(branchId, deviceId, EMPTY_CART, Date.now(), storage);
}

export const RESTORED_MESSAGE = 'رجّعنا الطلب اللي كان مفتوح قبل ما الصفحة تتقفل.';
export const restoredWithDroppedMessage = (dropped: number) =>
  `رجّعنا الطلب اللي كان مفتوح، و${dropped} صنف اتشال لأنه مش متاح دلوقتي.`;
export const REPRICED_MESSAGE = 'المنيو اتحدّث: أسعار بعض الأصناف في الطلب اتعدّلت.';
export const repricedWithDroppedMessage = (dropped: number) =>
  `المنيو اتحدّث: ${dropped} صنف اتشال من الطلب لأنه مش متاح، واتعدّلت الأسعار.`;

export interface CartPersistenceCart {
  items: Cart;
  add: (line: CartLineInput) => void;
  remove: (key: string) => void;
  replace: (key: string, line: CartLineInput) => void;
  restore: (items: readonly CartItem[]) => void;
  clear: () => void;
}

/**
 * The record of carts whose order was made (confirmed-carts), as the persistence uses it. A stored
 * cart that it names is not offered again after a restart.
 */
export interface ConfirmedCartLedger {
  /** Whether the stored cart's order was made; false when it cannot be told. */
  isConfirmed(stored: StoredCart): Promise<boolean>;
  /** Records the confirm of the cart `cartId`; resolves once it is durable (at once without a store). */
  record(cartId: string, commandId: string, online: boolean, orderId: string): Promise<void>;
}

export interface UseCartPersistenceOptions {
  branchId: string;
  deviceId: string | null;
  catalog: CatalogDto | null;
  cart: CartPersistenceCart;
  notify: (text: string) => void;
  /** Without one every stored cart is offered as it is (only `isConfirmed` is used here). */
  ledger?: ConfirmedCartLedger | null;
}

export interface CartPersistence {
  restoreFailedCart: (items: readonly CartItem[]) => void;
  /** The identity of the cart on screen, made at its first line (or now, for a cart not yet saved). */
  cartIdentity: () => string;
  /** Clears the cart once its order was accepted: the next line starts a cart with a new identity. */
  clearConfirmedCart: () => void;
}

const newCartId = (): string => crypto.randomUUID();

/**
 * Keeps the cart in page storage for the life of the workspace: restores it once at the first
 * catalogue, re-prices it at every later one, saves every change after the restore (never before,
 * so the first empty render never erases the stored cart), and never stores a cart that came back
 * from a failed send: its command ids live in memory only, and offering it after a reload could
 * send again an order the back end may already have.
 *
 * A cart has an identity from its first line until the order commands clear it after accepting
 * its order (a clear by the cashier keeps it: an undo must not make a new cart of the same lines).
 * A stored cart whose identity the ledger names as confirmed is erased at the restore, unoffered:
 * page storage reaches the disk late, so a crash can leave a confirmed cart there.
 */
export function useCartPersistence({
  branchId,
  deviceId,
  catalog,
  cart,
  notify,
  ledger = null,
}: UseCartPersistenceOptions): CartPersistence {
  const restoreStarted = useRef(false);
  const restored = useRef(false);
  const failedSend = useRef(false);
  const cartId = useRef<string | null>(null);
  const pricedAgainst = useRef<CatalogDto | null>(null);
  const itemsRef = useRef(cart.items);
  itemsRef.current = cart.items;
  const catalogRef = useRef(catalog);
  catalogRef.current = catalog;
  const { items, add, remove, replace, restore, clear } = cart;

  const save = useCallback(
    (current: Cart) => {
      if (failedSend.current || current.length === 0) {
        saveCart(branchId, deviceId, EMPTY_CART);
        return;
      }
      cartId.current ??= newCartId();
      saveCart(branchId, deviceId, current, Date.now(), pageStorage(), cartId.current);
    },
    [branchId, deviceId],
  );

  // Declared before the restore so that, in the commit where both run, the save sees restored false.
  useEffect(() => {
    if (items.length === 0) failedSend.current = false;
    if (!restored.current) return;
    save(items);
  }, [items, save]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!catalog) return;
    if (!restoreStarted.current) {
      restoreStarted.current = true;
      const stored = deviceId ? readStoredCart(branchId, deviceId, Date.now()) : null;
      const finish = (offer: boolean) => {
        const latest = catalogRef.current ?? catalog;
        restored.current = true;
        pricedAgainst.current = latest;
        const { lines, dropped } = offer && stored ? resolveStoredLines(stored.lines, latest) : { lines: [], dropped: 0 };
        if (lines.length === 0) {
          eraseStoredCart(branchId, deviceId);
          // Lines added while the ledger was asked were not saved yet.
          if (itemsRef.current.length > 0) save(itemsRef.current);
        } else {
          cartId.current = stored!.cartId;
        }
        for (const line of lines) add(line);
        if (lines.length > 0 || dropped > 0) {
          notify(dropped > 0 ? restoredWithDroppedMessage(dropped) : RESTORED_MESSAGE);
        }
      };
      if (stored === null || stored.cartId === null || !ledger) {
        finish(true);
        return;
      }
      // Until the ledger answers nothing is saved and later catalogues wait (the finish prices
      // against the latest). An unanswerable ledger leaves the stored cart's own rules in force.
      void ledger.isConfirmed(stored).then(
        (confirmed) => mounted.current && finish(!confirmed),
        () => mounted.current && finish(true),
      );
      return;
    }
    if (!restored.current || pricedAgainst.current === catalog) return;
    pricedAgainst.current = catalog;
    const { updates } = repriceCart(itemsRef.current, catalog);
    if (updates.length === 0) return;
    let dropped = 0;
    for (const update of updates) {
      if (update.line) replace(update.key, update.line);
      else {
        remove(update.key);
        dropped += 1;
      }
    }
    notify(dropped > 0 ? repricedWithDroppedMessage(dropped) : REPRICED_MESSAGE);
  }, [catalog, branchId, deviceId, add, remove, replace, notify, ledger, save]);

  /** Puts a failed order back, in memory only (the caller gives it back only to an empty cart). */
  const restoreFailedCart = useCallback(
    (failed: readonly CartItem[]) => {
      if (failed.length === 0) return;
      failedSend.current = true;
      restore(failed);
    },
    [restore],
  );

  const cartIdentity = useCallback(() => (cartId.current ??= newCartId()), []);

  const clearConfirmedCart = useCallback(() => {
    cartId.current = null;
    clear();
  }, [clear]);

  return { restoreFailedCart, cartIdentity, clearConfirmedCart };
}
