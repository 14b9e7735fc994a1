import { describe, expect, it } from 'vitest';
import type { CatalogDto, ModifierGroupDto, ModifierOptionDto, ProductDto } from '../contracts/catalog.ts';
import { MoneyError } from '../money.ts';
import {
  PricingError,
  assertCatalogFresh,
  lineKey,
  mergeLines,
  orderTotals,
  priceLine,
  type LineSelection,
  type PricedLine,
} from './pricing.ts';

const stamp = { created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' };

function option(id: string, price: number, flags: Partial<ModifierOptionDto> = {}): ModifierOptionDto {
  return { id, group_id: '', name: `opt-${id}`, price_minor: price, sort_order: 0, active: true, available: true, ...flags };
}

function group(id: string, options: ModifierOptionDto[], flags: Partial<ModifierGroupDto> = {}): ModifierGroupDto {
  return {
    id,
    branch_id: 'b',
    cafe_id: 'c',
    name: `group-${id}`,
    min_select: 0,
    max_select: 5,
    sort_order: 0,
    active: true,
    version: 1,
    options: options.map((o) => ({ ...o, group_id: id })),
    ...stamp,
    ...flags,
  };
}

function product(id: string, flags: Partial<ProductDto> = {}): ProductDto {
  return {
    id,
    branch_id: 'b',
    cafe_id: 'c',
    category_id: null,
    name: `product-${id}`,
    sort_order: 0,
    active: true,
    available: true,
    image_key: null,
    version: 1,
    variants: [
      { id: 'v-regular', product_id: id, name: 'Regular', price_minor: 2500, sort_order: 0, active: true },
      { id: 'v-old', product_id: id, name: 'Old', price_minor: 100, sort_order: 1, active: false },
    ],
    modifier_group_ids: ['g-milk', 'g-extra', 'g-missing', 'g-off'],
    ...stamp,
    ...flags,
  };
}

// A small menu that holds one instance of every failure the rules tell apart.
const catalog: CatalogDto = {
  catalog_version: 3,
  categories: [],
  products: [
    product('latte'),
    product('retired', { active: false }),
    product('paused', { available: false }),
    product('strict', { modifier_group_ids: ['g-required'] }),
    product('overpriced', {
      modifier_group_ids: [],
      variants: [{ id: 'v-regular', product_id: 'overpriced', name: '', price_minor: 600_000_000, sort_order: 0, active: true }],
    }),
  ],
  modifier_groups: [
    group('g-milk', [option('o-oat', 500), option('o-skim', 0), option('o-soy', 300, { available: false }), option('o-old', 100, { active: false })], { max_select: 2 }),
    group('g-extra', [option('o-shot', 700)]),
    group('g-off', [option('o-off', 50)], { active: false }),
    group('g-other', [option('o-foreign', 50, { active: false, available: false })], { active: false }),
    group('g-required', [option('o-a', 0), option('o-b', 0)], { min_select: 1, max_select: 1 }),
  ],
};

const select = (overrides: Partial<LineSelection> = {}): LineSelection => ({
  productId: 'latte',
  variantId: 'v-regular',
  optionIds: [],
  quantity: 1,
  ...overrides,
});

function pricingFailure(run: () => unknown) {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(PricingError);
    const { code, message, details } = error as PricingError;
    return { code, message, details };
  }
  throw new Error('expected a PricingError');
}

describe('priceLine', () => {
  it('prices the worked example and orders modifiers by option id', () => {
    const line = priceLine(catalog, select({ optionIds: ['o-skim', 'o-oat'], quantity: 3, notes: '  no sugar ' }));
    expect(line).toMatchObject({
      productName: 'product-latte',
      variantName: 'Regular',
      variantPriceMinor: 2500,
      unitPriceMinor: 3000,
      quantity: 3,
      lineTotalMinor: 9000,
      notes: 'no sugar',
      batchNumber: 1,
      status: 'active',
      key: 'latte|v-regular|o-oat,o-skim|1|no sugar',
    });
    expect(line.modifiers.map((m) => [m.optionId, m.groupName, m.priceMinor])).toEqual([
      ['o-oat', 'group-g-milk', 500],
      ['o-skim', 'group-g-milk', 0],
    ]);
  });

  it.each([
    ['quantity 0 before the lookup', select({ productId: 'nowhere', quantity: 0 }), 'QUANTITY_OUT_OF_RANGE', 'Quantity must be an integer between 1 and 99'],
    ['quantity 100', select({ quantity: 100 }), 'QUANTITY_OUT_OF_RANGE', 'Quantity must be an integer between 1 and 99'],
    ['quantity 1.5', select({ quantity: 1.5 }), 'QUANTITY_OUT_OF_RANGE', 'Quantity must be an integer between 1 and 99'],
    ['unknown product', select({ productId: 'nowhere' }), 'PRODUCT_NOT_FOUND', 'Product nowhere not found'],
    ['inactive product', select({ productId: 'retired' }), 'PRODUCT_NOT_FOUND', 'Product retired not found'],
    ['stopped product', select({ productId: 'paused' }), 'PRODUCT_UNAVAILABLE', 'Product product-paused is unavailable'],
    ['inactive variant', select({ variantId: 'v-old' }), 'VARIANT_NOT_FOUND', 'Variant v-old not found'],
    ['option of an unattached inactive group', select({ optionIds: ['o-foreign'] }), 'MODIFIER_GROUP_NOT_ATTACHED', 'Modifier option o-foreign belongs to an unattached group'],
    ['inactive option of an attached group', select({ optionIds: ['o-old'] }), 'MODIFIER_OPTION_NOT_FOUND', 'Modifier option o-old not found'],
    ['option of an attached inactive group', select({ optionIds: ['o-off'] }), 'MODIFIER_OPTION_NOT_FOUND', 'Modifier option o-off not found'],
    ['option that exists nowhere', select({ optionIds: ['o-ghost'] }), 'MODIFIER_OPTION_NOT_FOUND', 'Modifier option o-ghost not found'],
    ['stopped option', select({ optionIds: ['o-soy'] }), 'MODIFIER_OPTION_UNAVAILABLE', 'Modifier option opt-o-soy is unavailable'],
    ['duplicate before its other checks', select({ optionIds: ['o-oat', 'o-oat'] }), 'MODIFIER_OPTION_DUPLICATE', 'Duplicate modifier option o-oat'],
    ['minimum not met', select({ productId: 'strict' }), 'MODIFIER_MIN_NOT_MET', 'Modifier group group-g-required requires at least 1 selection(s)'],
    ['maximum exceeded', select({ productId: 'strict', optionIds: ['o-a', 'o-b'] }), 'MODIFIER_MAX_EXCEEDED', 'Modifier group group-g-required allows at most 1 selection(s)'],
    ['option failure before group limits', select({ productId: 'strict', optionIds: ['o-a', 'o-b', 'o-ghost'] }), 'MODIFIER_OPTION_NOT_FOUND', 'Modifier option o-ghost not found'],
  ])('%s', (_, selection, code, message) => {
    expect(pricingFailure(() => priceLine(catalog, selection))).toMatchObject({ code, message });
  });

  it('reports a repeated option as a duplicate, not as one selection too many', () => {
    expect(pricingFailure(() => priceLine(catalog, select({ productId: 'strict', optionIds: ['o-a', 'o-a'] }))).code).toBe(
      'MODIFIER_OPTION_DUPLICATE',
    );
  });

  it('accepts both quantity bounds and lets missing or inactive attached groups impose nothing', () => {
    expect(priceLine(catalog, select({ quantity: 1 })).lineTotalMinor).toBe(2500);
    expect(priceLine(catalog, select({ quantity: 99 })).lineTotalMinor).toBe(247_500);
  });

  it('passes money failures through unchanged', () => {
    expect(() => priceLine(catalog, select({ productId: 'overpriced', quantity: 2 }))).toThrow(MoneyError);
  });
});

describe('lineKey', () => {
  const base = { productId: 'p', variantId: 'v', optionIds: ['b', 'a'] };
  it.each([
    ['options in either order', { ...base, optionIds: ['a', 'b'] }, true],
    ['notes differing only at the edges', { ...base, notes: ' x\t' }, false],
    ['batch 1 and no batch', { ...base, batchNumber: 1 }, true],
    ['batch 2', { ...base, batchNumber: 2 }, false],
    ['another option set', { ...base, optionIds: ['a'] }, false],
  ])('%s', (_, other, same) => {
    expect(lineKey(other) === lineKey(base)).toBe(same);
  });

  it('trims notes and sorts by code units', () => {
    expect(lineKey({ ...base, notes: ' x\t' })).toBe(lineKey({ ...base, notes: 'x' }));
    expect(lineKey({ productId: 'p', variantId: 'v', optionIds: ['b', 'B', 'a'] })).toBe('p|v|B,a,b|1|');
  });
});

describe('merging and totals', () => {
  const priced = (quantity: number, notes?: string) =>
    priceLine(catalog, select({ optionIds: ['o-oat', 'o-skim'], quantity, notes }));
  const cancelled = (line: PricedLine): PricedLine => ({ ...line, status: 'cancelled' });

  it('follows the worked example through merge and totals', () => {
    const cancelledLine = cancelled(priceLine(catalog, select({ quantity: 1 })));
    const cancelledTwin = cancelled(priced(1));
    const merged = mergeLines([priced(3), cancelledTwin, priced(2), cancelledLine]);
    expect(merged).toHaveLength(3);
    expect(merged[0]).toMatchObject({ quantity: 5, lineTotalMinor: 15_000 });
    expect(merged[1]).toBe(cancelledTwin);
    expect(orderTotals(merged)).toEqual({ subtotalMinor: 15_000, discountMinor: 0, totalMinor: 15_000 });
  });

  it('keeps the inputs untouched and separates notes', () => {
    const first = priced(3);
    const merged = mergeLines([first, priced(2), priced(2, 'hot')]);
    expect(first.quantity).toBe(3);
    expect(merged.map((l) => l.quantity)).toEqual([5, 2]);
  });

  it.each([
    [60, 39, 99],
    [1, 98, 99],
  ])('merges %i and %i into %i', (a, b, total) => {
    expect(mergeLines([priced(a), priced(b)])[0]!.quantity).toBe(total);
  });

  it('refuses a merged quantity above the maximum', () => {
    expect(pricingFailure(() => mergeLines([priced(60), priced(40)]))).toMatchObject({
      code: 'QUANTITY_OUT_OF_RANGE',
      message: 'Merged quantity exceeds maximum (99)',
    });
  });

  it('recomputes totals from unit price and quantity', () => {
    const tampered = { ...priced(2), lineTotalMinor: 1 };
    expect(orderTotals([tampered]).totalMinor).toBe(6000);
    expect(orderTotals([])).toEqual({ subtotalMinor: 0, discountMinor: 0, totalMinor: 0 });
  });
});

describe('assertCatalogFresh', () => {
  it('passes equal versions and names both otherwise', () => {
    expect(() => assertCatalogFresh(8, 8)).not.toThrow();
    expect(pricingFailure(() => assertCatalogFresh(7, 8))).toEqual({
      code: 'CATALOG_STALE',
      message: 'Catalog version mismatch (client 7, server 8)',
      details: { client_version: 7, server_version: 8 },
    });
  });
});
