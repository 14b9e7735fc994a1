// The cart: the order being built at the counter, as pure data and transitions.
//
// Invariants of every cart this module returns:
// - each line key occurs once, and each quantity lies in 1..MAX_LINE_QUANTITY;
// - the cart's total is a representable amount (cartTotalMinor never throws for it): a transition
//   that would push a line total or the total past MAX_AMOUNT_MINOR is refused;
// - a transition that changes nothing returns the very same list object, so nothing that depends
//   on the cart re-renders.
import type { ProductDto } from '@morvat/domain/contracts/catalog';
import { sumLineTotals } from '@morvat/domain/money';
import { MAX_LINE_QUANTITY } from '@morvat/domain/orders/pricing';
import { hasForbiddenCharacters, normalizeName, trimWhiteSpace } from '@morvat/domain/text';

export interface CartItem {
  key: string;
  product: ProductDto;
  variantId: string;
  variantName: string;
  optionIds: readonly string[];
  note: string | null;
  unitTotalMinor: number;
  quantity: number;
}

/** What a tile tap or the options sheet hands to the cart. */
export interface CartLineInput {
  product: ProductDto;
  variantId: string;
  variantName: string;
  optionIds: readonly string[];
  unitTotalMinor: number;
  note?: string | null;
  /** Pieces to add at once; 1 when absent, capped at MAX_LINE_QUANTITY. */
  quantity?: number;
}

export interface RemovedLine {
  item: CartItem;
  /** The position the line had, so that an undo puts it back in place. */
  index: number;
}

export type Cart = readonly CartItem[];

export type CartAction =
  | ({ type: 'add' } & CartLineInput)
  | { type: 'increment'; key: string }
  | { type: 'decrement'; key: string }
  | { type: 'remove'; key: string }
  | { type: 'clear' }
  | { type: 'replace'; key: string; line: CartLineInput }
  | { type: 'reinsert'; lines: readonly RemovedLine[] }
  | { type: 'restore'; items: readonly CartItem[] };

export const EMPTY_CART: Cart = Object.freeze([]) as Cart;

export const NOTE_MAX_UNITS = 140;

export const NOTE_REFUSED_MESSAGE = 'الملاحظة فيها رموز مش مسموح بيها. امسحها واكتبها تاني.';

/**
 * A line's note as the order will carry it: the name rules of the domain (Unicode NFC, runs of
 * white space to one space, trimmed, nothing visible → none), then at most 140 UTF-16 code units,
 * cut before a character rather than through it. Null when nothing is left.
 */
export function normalizeNote(note: string | null | undefined): string | null {
  let text = normalizeName(typeof note === 'string' ? note : '');
  if (text.length > NOTE_MAX_UNITS) {
    let end = NOTE_MAX_UNITS;
    const last = text.charCodeAt(end - 1);
    // A high surrogate at the end would be half of a character outside the basic plane.
    if (last >= 0xd800 && last <= 0xdbff) end -= 1;
    text = trimWhiteSpace(text.slice(0, end));
  }
  return text === '' ? null : text;
}

/**
 * Why a typed note cannot go on an order, or null when it can. Control and bidirectional
 * formatting characters could disguise the note on the kitchen's copy and the receipt; the back
 * end refuses them, so the note is refused while it is typed, never after the order was sent.
 */
export function noteProblem(note: string | null | undefined): string | null {
  const normalized = normalizeNote(note);
  return normalized !== null && hasForbiddenCharacters(normalized) ? NOTE_REFUSED_MESSAGE : null;
}

/** Same product, size, set of options (in any order) and note: one line. */
export function cartLineKey(
  productId: string,
  variantId: string,
  optionIds: readonly string[],
  note: string | null = null,
): string {
  return [productId, variantId, [...optionIds].sort().join(','), note ?? ''].join('|');
}

export function clampQuantity(quantity: number | undefined): number {
  const whole = Math.trunc(quantity ?? 1);
  if (Number.isNaN(whole)) return 1;
  return Math.max(1, Math.min(MAX_LINE_QUANTITY, whole));
}

export function toCartItem(line: CartLineInput): CartItem {
  const note = normalizeNote(line.note);
  return {
    key: cartLineKey(line.product.id, line.variantId, line.optionIds, note),
    product: line.product,
    variantId: line.variantId,
    variantName: line.variantName,
    optionIds: [...line.optionIds],
    note,
    unitTotalMinor: line.unitTotalMinor,
    quantity: clampQuantity(line.quantity),
  };
}

export function cartTotalMinor(items: Cart): number {
  return sumLineTotals(items.map((item) => ({ unitMinor: item.unitTotalMinor, quantity: item.quantity })));
}

export function cartCount(items: Cart): number {
  let count = 0;
  for (const item of items) count += item.quantity;
  return count;
}

export function quantityByProduct(items: Cart): ReadonlyMap<string, number> {
  const map = new Map<string, number>();
  for (const item of items) map.set(item.product.id, (map.get(item.product.id) ?? 0) + item.quantity);
  return map;
}

/** Pieces per size; lines with options or a note count too. */
export function quantityByVariant(items: Cart): ReadonlyMap<string, number> {
  const map = new Map<string, number>();
  for (const item of items) map.set(item.variantId, (map.get(item.variantId) ?? 0) + item.quantity);
  return map;
}

function isPriceable(items: Cart): boolean {
  try {
    cartTotalMinor(items);
    return true;
  } catch {
    return false;
  }
}

/** Merges an item at a position: into the line with its key when there is one, else inserted. */
function mergeAt(items: Cart, item: CartItem, position: number): Cart {
  const existing = items.findIndex((line) => line.key === item.key);
  if (existing >= 0) {
    const line = items[existing]!;
    const quantity = Math.min(MAX_LINE_QUANTITY, line.quantity + item.quantity);
    if (quantity === line.quantity) return items;
    const next = items.slice();
    next[existing] = { ...line, quantity };
    return next;
  }
  const at = Math.max(0, Math.min(items.length, position));
  return [...items.slice(0, at), item, ...items.slice(at)];
}

function sameLine(a: CartItem, b: CartItem): boolean {
  return (
    a.key === b.key &&
    a.product === b.product &&
    a.variantName === b.variantName &&
    a.unitTotalMinor === b.unitTotalMinor &&
    a.quantity === b.quantity &&
    a.optionIds.length === b.optionIds.length &&
    a.optionIds.every((id, i) => id === b.optionIds[i])
  );
}

function sameCart(a: Cart, b: Cart): boolean {
  return a.length === b.length && a.every((item, i) => sameLine(item, b[i]!));
}

function transition(state: Cart, action: CartAction): Cart {
  switch (action.type) {
    case 'add': {
      const { type: _type, ...line } = action;
      return mergeAt(state, toCartItem(line), state.length);
    }
    case 'increment': {
      const index = state.findIndex((line) => line.key === action.key);
      const line = state[index];
      if (!line || line.quantity >= MAX_LINE_QUANTITY) return state;
      const next = state.slice();
      next[index] = { ...line, quantity: line.quantity + 1 };
      return next;
    }
    case 'decrement': {
      const index = state.findIndex((line) => line.key === action.key);
      const line = state[index];
      if (!line) return state;
      if (line.quantity <= 1) return state.filter((_, i) => i !== index);
      const next = state.slice();
      next[index] = { ...line, quantity: line.quantity - 1 };
      return next;
    }
    case 'remove': {
      const index = state.findIndex((line) => line.key === action.key);
      return index < 0 ? state : state.filter((_, i) => i !== index);
    }
    case 'clear':
      return state.length === 0 ? state : EMPTY_CART;
    case 'replace': {
      const index = state.findIndex((line) => line.key === action.key);
      if (index < 0) return state;
      const without = state.filter((_, i) => i !== index);
      // The new configuration takes its own quantity and the edited line's place; equal to another
      // line, it merges into that one where it stands.
      const next = mergeAt(without, toCartItem(action.line), index);
      return sameCart(next, state) ? state : next;
    }
    case 'reinsert': {
      if (action.lines.length === 0) return state;
      const ordered = [...action.lines].sort((a, b) => a.index - b.index);
      return ordered.reduce((items, removed) => mergeAt(items, { ...removed.item }, removed.index), state);
    }
    case 'restore':
      return action.items.length === 0 ? state : [...action.items];
  }
}

export function cartReducer(state: Cart, action: CartAction): Cart {
  const next = transition(state, action);
  if (next === state) return state;
  // A cart whose total cannot be counted could be neither shown nor sent (a line or the total
  // past MAX_AMOUNT_MINOR): such a step is refused. A restored cart was priced when it was sent.
  if (action.type !== 'restore' && action.type !== 'remove' && action.type !== 'decrement' && !isPriceable(next)) {
    return state;
  }
  return next;
}

/**
 * Whether adding the line (or putting it in place of the line with `replacing`) would take a line
 * total or the cart's total past what an amount may be, which the reducer refuses: the caller
 * tells the cashier instead of a tap that does nothing.
 */
export function wouldPassMoneyBound(items: Cart, line: CartLineInput, replacing?: string): boolean {
  const kept = replacing === undefined ? items : items.filter((item) => item.key !== replacing);
  return !isPriceable([...kept, toCartItem(line)]);
}
