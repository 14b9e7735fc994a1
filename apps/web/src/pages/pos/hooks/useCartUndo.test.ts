import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { CartLineInput } from '../cart';
import { product, variant } from '../testdata/catalog';
import { useCart } from './useCart';
import { useCartUndo } from './useCartUndo';

const line = (id: string, quantity = 1): CartLineInput => {
  const p = product(id, [variant(`${id}-v`, 1000)], { name: id });
  return { product: p, variantId: `${id}-v`, variantName: '', optionIds: [], unitTotalMinor: 1000, quantity };
};

function mount(...lines: CartLineInput[]) {
  const view = renderHook(() => {
    const cart = useCart();
    const undo = useCartUndo(cart);
    return { cart, ...undo };
  });
  act(() => lines.forEach((l) => view.result.current.cart.add(l)));
  return view;
}

afterEach(cleanup);

const ids = (items: readonly { product: { id: string }; quantity: number }[]) =>
  items.map((item) => `${item.product.id}×${item.quantity}`);
const plain = (text: string | undefined) => text?.replace(/[\u2068\u2069]/g, '');

describe('cart undo', () => {
  it('offers the latest removal only, and puts it back in place', () => {
    const { result } = mount(line('a'), line('b'), line('c'));
    act(() => result.current.handleRemoveLine(result.current.cart.items[0]!.key));
    act(() => result.current.handleRemoveLine(result.current.cart.items[1]!.key));
    expect(plain(result.current.undo?.text)).toBe('اتشال c');
    act(() => result.current.handleUndo());
    expect(ids(result.current.cart.items)).toEqual(['b×1', 'c×1']);
    expect(result.current.undo).toBeNull();
  });

  it.each([
    [['a'], 'الطلب اتمسح (1 صنف)'],
    [['a', 'b', 'c'], 'الطلب اتمسح (3 أصناف)'],
  ])('names a cleared cart by its lines, not its pieces (%j)', (names, text) => {
    const { result } = mount(...names.map((n) => line(n, 5)));
    act(() => result.current.handleClearCart());
    expect(plain(result.current.undo?.text)).toBe(text);
    expect(result.current.cart.items).toEqual([]);
  });

  it('puts nothing back after the offer was withdrawn, and nothing twice on a double tap', () => {
    const { result } = mount(line('a'), line('b'));
    act(() => result.current.handleClearCart());
    act(() => result.current.clearUndo());
    act(() => result.current.handleUndo());
    expect(result.current.cart.items).toEqual([]);

    act(() => result.current.cart.add(line('a')));
    act(() => result.current.handleRemoveLine(result.current.cart.items[0]!.key));
    act(() => {
      result.current.handleUndo();
      result.current.handleUndo();
    });
    expect(ids(result.current.cart.items)).toEqual(['a×1']);
  });

  it('makes no offer for an unknown key or an empty cart', () => {
    const { result } = mount();
    act(() => {
      result.current.handleRemoveLine('nope');
      result.current.handleClearCart();
    });
    expect(result.current.undo).toBeNull();
  });
});
