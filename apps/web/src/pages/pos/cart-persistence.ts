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

export function saveCart(
  branchId: string,
  deviceId: string | null,
  items: Cart,
  now: number = Date.now(),
  storage: Storage | null = pageStorage(),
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
    storage.setItem(key, JSON.stringify({ savedAt: now, lines }));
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

/** The well-formed stored lines, or none for a missing, unreadable, expired or future-dated cart. */
export function readStoredLines(
  branchId: string,
  deviceId: string,
  now: number,
  storage: Storage | null = pageStorage(),
): StoredLine[] {
  let value: unknown;
  try {
    const text = storage?.getItem(cartStorageKey(branchId, deviceId)) ?? null;
    if (text === null) return [];
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (typeof value !== 'object' || value === null) return [];
  const { savedAt, lines } = value as Record<string, unknown>;
  if (typeof savedAt !== 'number' || !Number.isFinite(savedAt) || !Array.isArray(lines)) return [];
  if (now - savedAt > CART_TTL_MS || savedAt - now > CART_FUTURE_TOLERANCE_MS) return [];
  return lines.filter(isStoredLine).map((line) => ({ ...line, note: line.note ?? null }));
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

export function loadCart(
  branchId: string,
  deviceId: string | null,
  catalog: CatalogDto,
  now: number = Date.now(),
  storage: Storage | null = pageStorage(),
): LoadedCart {
  if (!deviceId) return { lines: [], dropped: 0 };
  const lines: CartLineInput[] = [];
  let dropped = 0;
  for (const stored of readStoredLines(branchId, deviceId, now, storage)) {
    const line = resolveStoredLine(stored, catalog);
    if (line) lines.push(line);
    else dropped += 1;
  }
  return { lines, dropped };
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
}

export interface UseCartPersistenceOptions {
  branchId: string;
  deviceId: string | null;
  catalog: CatalogDto | null;
  cart: CartPersistenceCart;
  notify: (text: string) => void;
}

/**
 * Keeps the cart in page storage for the life of the workspace: restores it once at the first
 * catalogue, re-prices it at every later one, saves every change after the restore (never before,
 * so the first empty render never erases the stored cart), and never stores a cart that came back
 * from a failed send: its command ids live in memory only, and offering it after a reload could
 * send again an order the back end may already have.
 */
export function useCartPersistence({ branchId, deviceId, catalog, cart, notify }: UseCartPersistenceOptions): {
  restoreFailedCart: (items: readonly CartItem[]) => void;
} {
  const restored = useRef(false);
  const failedSend = useRef(false);
  const pricedAgainst = useRef<CatalogDto | null>(null);
  const itemsRef = useRef(cart.items);
  itemsRef.current = cart.items;
  const { items, add, remove, replace, restore } = cart;

  // Declared before the restore so that, in the commit where both run, the save sees restored false.
  useEffect(() => {
    if (items.length === 0) failedSend.current = false;
    if (!restored.current) return;
    saveCart(branchId, deviceId, failedSend.current ? EMPTY_CART : items);
  }, [branchId, deviceId, items]);

  useEffect(() => {
    if (!catalog) return;
    if (!restored.current) {
      restored.current = true;
      pricedAgainst.current = catalog;
      const { lines, dropped } = loadCart(branchId, deviceId, catalog);
      if (lines.length === 0) eraseStoredCart(branchId, deviceId);
      for (const line of lines) add(line);
      if (lines.length > 0 || dropped > 0) {
        notify(dropped > 0 ? restoredWithDroppedMessage(dropped) : RESTORED_MESSAGE);
      }
      return;
    }
    if (pricedAgainst.current === catalog) return;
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
  }, [catalog, branchId, deviceId, add, remove, replace, notify]);

  /** Puts a failed order back, in memory only (the caller gives it back only to an empty cart). */
  const restoreFailedCart = useCallback(
    (failed: readonly CartItem[]) => {
      if (failed.length === 0) return;
      failedSend.current = true;
      restore(failed);
    },
    [restore],
  );

  return { restoreFailedCart };
}
