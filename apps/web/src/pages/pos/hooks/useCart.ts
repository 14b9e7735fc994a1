import { useCallback, useMemo, useReducer } from 'react';
import {
  cartCount,
  cartReducer,
  cartTotalMinor,
  EMPTY_CART,
  quantityByProduct,
  quantityByVariant,
  type Cart,
  type CartItem,
  type CartLineInput,
  type RemovedLine,
} from '../cart';

export interface UseCart {
  items: Cart;
  totalMinor: number;
  count: number;
  qtyByProduct: ReadonlyMap<string, number>;
  qtyByVariant: ReadonlyMap<string, number>;
  add: (line: CartLineInput) => void;
  increment: (key: string) => void;
  decrement: (key: string) => void;
  remove: (key: string) => void;
  clear: () => void;
  replace: (key: string, line: CartLineInput) => void;
  reinsert: (lines: readonly RemovedLine[]) => void;
  restore: (items: readonly CartItem[]) => void;
}

/**
 * The workspace's cart as component state. The derived values are computed once per change of the
 * cart; the eight operations keep their identity for the life of the workspace.
 */
export function useCart(): UseCart {
  const [items, dispatch] = useReducer(cartReducer, EMPTY_CART);
  const derived = useMemo(
    () => ({
      totalMinor: cartTotalMinor(items),
      count: cartCount(items),
      qtyByProduct: quantityByProduct(items),
      qtyByVariant: quantityByVariant(items),
    }),
    [items],
  );
  const add = useCallback((line: CartLineInput) => dispatch({ type: 'add', ...line }), []);
  const increment = useCallback((key: string) => dispatch({ type: 'increment', key }), []);
  const decrement = useCallback((key: string) => dispatch({ type: 'decrement', key }), []);
  const remove = useCallback((key: string) => dispatch({ type: 'remove', key }), []);
  const clear = useCallback(() => dispatch({ type: 'clear' }), []);
  const replace = useCallback((key: string, line: CartLineInput) => dispatch({ type: 'replace', key, line }), []);
  const reinsert = useCallback((lines: readonly RemovedLine[]) => dispatch({ type: 'reinsert', lines }), []);
  const restore = useCallback((restored: readonly CartItem[]) => dispatch({ type: 'restore', items: restored }), []);
  return useMemo(
    () => ({ items, ...derived, add, increment, decrement, remove, clear, replace, reinsert, restore }),
    [items, derived, add, increment, decrement, remove, clear, replace, reinsert, restore],
  );
}
