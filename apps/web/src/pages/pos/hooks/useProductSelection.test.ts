import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_AMOUNT_MINOR, MoneyError } from '@morvat/domain/money';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { catalog, group, option, product, variant } from '../testdata/catalog';
import { lastVariantFor } from '../variant-memory';
import { useCart } from './useCart';
import { useProductSelection } from './useProductSelection';

const milk = group('milk', 1, 1, [option('full', 0, { name: 'كامل' }), option('oat', 500, { name: 'شوفان' })]);
const onlyOat = group('only-oat', 1, 1, [option('oat2', 500), option('gone', 0, { available: false })]);
const syrup = group('syrup', 0, 2, [option('vanilla', 300)]);
const soldOut = group('sold-out', 1, 1, [option('x', 0, { available: false })]);
const water = product('water', [variant('w', 1000)]);
const flat = product('flat', [variant('f', 4000)], { modifier_group_ids: ['only-oat'] });
const latte = product('latte', [variant('l', 4500)], { modifier_group_ids: ['milk'] });
const sized = product('sized', [variant('s', 3000), variant('b', 4000)], { modifier_group_ids: ['syrup'] });
const empty = product('empty', [variant('e', 3000)], { modifier_group_ids: ['sold-out'] });
const menu = catalog([water, flat, latte, sized, empty], [milk, onlyOat, syrup, soldOut]);

function mount(current: CatalogDto | null = menu) {
  const setError = vi.fn<(error: unknown) => void>();
  const view = renderHook(
    ({ catalog: c }: { catalog: CatalogDto | null }) => {
      const cart = useCart();
      return { cart, ...useProductSelection({ catalog: c, cart, setError }) };
    },
    { initialProps: { catalog: current } },
  );
  return { ...view, setError };
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('product selection', () => {
  it.each<[string, string, string[] | null]>([
    ['a simple product goes straight in', 'water', []],
    ['one size and one pickable option of a required group goes straight in', 'flat', ['oat2']],
    ['two pickable options open the sheet', 'latte', null],
    ['a required group sold out opens the sheet to name it', 'empty', null],
  ])('%s', (_, id, optionIds) => {
    const { result } = mount();
    act(() => result.current.handleSelectProduct(menu.products.find((p) => p.id === id)!));
    if (optionIds === null) {
      expect(result.current.cart.items).toEqual([]);
      expect(result.current.optionsTarget).toEqual({ product: expect.objectContaining({ id }) });
    } else {
      expect(result.current.cart.items.map((item) => [item.product.id, item.optionIds])).toEqual([[id, optionIds]]);
      expect(result.current.optionsTarget).toBeNull();
    }
    expect(lastVariantFor(id)).toBeNull();
  });

  it('adds a size from its tile button and remembers it; an inactive size does nothing', () => {
    const { result } = mount();
    act(() => result.current.handleAddSize(sized, 'b'));
    act(() => result.current.handleAddSize(sized, 'nope'));
    expect(result.current.cart.items.map((item) => item.variantId)).toEqual(['b']);
    expect(lastVariantFor('sized')).toBe('b');
  });

  it('edits a line through the sheet: replaces it in place and remembers the size', () => {
    const { result } = mount();
    act(() => result.current.handleSelectProduct(water));
    act(() => result.current.handleAddSize(sized, 's'));
    const key = result.current.cart.items[1]!.key;
    act(() => result.current.handleEditLine(key));
    expect(result.current.optionsTarget).toEqual({
      product: sized,
      editKey: key,
      initial: { variantId: 's', optionIds: [], note: null, quantity: 1 },
    });
    act(() =>
      result.current.handleOptionsConfirm({ product: sized, variantId: 'b', variantName: 'b', optionIds: [], unitTotalMinor: 4000, quantity: 3 }),
    );
    expect(result.current.cart.items.map((item) => [item.variantId, item.quantity])).toEqual([['w', 1], ['b', 3]]);
    expect(result.current.optionsTarget).toBeNull();
    expect(lastVariantFor('sized')).toBe('b');
  });

  it('keeps the tile handlers across cart changes, and renews option names with the catalogue', () => {
    const { result, rerender } = mount();
    const { handleSelectProduct, handleAddSize } = result.current;
    act(() => result.current.handleSelectProduct(water));
    expect(result.current.handleSelectProduct).toBe(handleSelectProduct);
    expect(result.current.handleAddSize).toBe(handleAddSize);
    expect(result.current.optionNames.get('oat')).toBe('شوفان');
    rerender({ catalog: catalog(menu.products, [{ ...milk, options: [{ ...milk.options[1]!, name: 'لبن شوفان' }] }]) });
    expect(result.current.optionNames.get('oat')).toBe('لبن شوفان');
  });

  it('tells the cashier when a line would take the order past what an amount may be', () => {
    const gold = product('gold', [variant('g', MAX_AMOUNT_MINOR)]);
    const { result, setError } = mount(catalog([gold, water]));
    act(() => result.current.handleSelectProduct(gold));
    act(() => result.current.handleSelectProduct(water));
    expect(result.current.cart.items).toHaveLength(1);
    expect(setError).toHaveBeenLastCalledWith(expect.any(MoneyError));
  });
});
