import { describe, expect, it } from 'vitest';
import { buildCatalogEntries, filterCatalogEntries, hasTileSizes, isSimpleProduct, requiredGroupIdsOf } from './catalog-view';
import { monogramLetter, monogramTone } from './monogram';
import { normalizeSearchText, parseQuery, scoreMatch, searchFields } from './search';
import { catalog, group, option, product, variant } from './testdata/catalog';

describe('search folding', () => {
  it.each([
    ['hamza forms become alef', 'إسبريسو أأآٱ', 'اسبريسو اااا'],
    ['ta marbuta becomes ha', 'قهوة', 'قهوه'],
    ['harakat, superscript alef and tatweel go', 'قَهْوَة ٰتـركي', 'قهوه تركي'],
    ['alef maqsura and farsi yeh become yeh, keheh kaf', 'شاى ی ک', 'شاي ي ك'],
    ['Arabic-Indic digits become ASCII', '٣ ۴', '3 4'],
    ['case and white space fold', '  Flat   WHITE\t', 'flat white'],
    ['compatibility forms fold', 'ﻻتيه', 'لاتيه'],
  ])('%s', (_, raw, folded) => {
    expect(normalizeSearchText(raw)).toBe(folded);
    expect(normalizeSearchText(folded)).toBe(folded);
  });

  const score = (name: string, query: string, nameEn: string | null = null) =>
    scoreMatch(searchFields(name, nameEn), parseQuery(query));

  it.each<[string, string, string | null, string, number]>([
    ['the start of the name', 'لاتيه', null, 'لاتيه', 0],
    ['the start of a later word', 'آيس لاتيه', null, 'لاتيه', 1],
    ['inside a word', 'كابتشينو', null, 'تشي', 2],
    ['words spread over the name', 'قهوة تركي مظبوط', null, 'مظبوط قهوه', 3],
    ['words spread over both names', 'قهوة', 'turkish', 'turkish قهوة', 3],
    ['the English name only', 'لاتيه', 'Latte', 'LAT', 0],
    ['a final ha for the ta marbuta', 'قهوة تركي', null, 'قهوه', 0],
    ['a plain alef for the hamza', 'إسبريسو', null, 'اسبريسو', 0],
    ['harakat and tatweel typed', 'قهوة', null, 'قَهـوَة', 0],
    ['an Arabic-Indic digit', 'عصير 3 فواكه', null, '٣', 1],
    ['nothing', 'لاتيه', null, 'شاي', -1],
    ['an empty query', 'لاتيه', null, '  ', 0],
  ])('scores %s', (_, name, nameEn, query, expected) => {
    expect(score(name, query, nameEn)).toBe(expected);
  });
});

describe('catalogue entries', () => {
  const required = group('milk', 1, 1, [option('a'), option('b')]);
  const optional = group('syrup', 0, 2, [option('c')]);
  const menu = catalog(
    [
      product('latte', [variant('l1', 4500)], { name: 'لاتيه', category_id: 'hot' }),
      product('iced', [variant('i1', 5000)], { name: 'آيس لاتيه', category_id: 'cold' }),
      product('caffe', [variant('c1', 4000)], { name: 'كافيه لاتيهات', category_id: 'hot' }),
      product('five', ['a', 'b', 'c', 'd', 'e'].map((id, i) => variant(id, 3000 + i * 100)), { category_id: 'hot' }),
      product('sized', [variant('s', 3000), variant('l', 4000)], { modifier_group_ids: ['syrup'] }),
      product('same-price', [variant('x', 3000), variant('y', 3000)], { modifier_group_ids: ['milk'] }),
      product('out', [variant('o', 100)], { available: false, name: 'لاتيه' }),
    ],
    [required, optional],
  );
  const entries = buildCatalogEntries(menu.products, requiredGroupIdsOf(menu));
  const entry = (id: string) => entries.find((e) => e.product.id === id)!;

  it('keeps available products only, in catalogue order', () => {
    expect(entries.map((e) => e.product.id)).toEqual(['latte', 'iced', 'caffe', 'five', 'sized', 'same-price']);
  });

  it.each<[string, object]>([
    ['five', { hasPriceRange: true, fromPriceMinor: 3000, tileSizes: [], hasExtras: false }],
    ['sized', { hasPriceRange: true, fromPriceMinor: 3000, hasExtras: true }],
    ['same-price', { hasPriceRange: true, tileSizes: [], hasExtras: false }],
    ['latte', { hasPriceRange: false, fromPriceMinor: 4500, tileSizes: [], subtitle: null }],
  ])('builds the tile of %s', (id, expected) => {
    expect(entry(id)).toMatchObject(expected);
  });

  it('offers size buttons with optional groups only, and a one-tap add for a simple product', () => {
    expect(entry('sized').tileSizes.map((v) => v.id)).toEqual(['s', 'l']);
    expect(hasTileSizes(menu.products[4]!, menu)).toBe(true);
    expect(hasTileSizes(menu.products[5]!, menu)).toBe(false);
    expect(isSimpleProduct(menu.products[0]!)).toBe(true);
    expect(isSimpleProduct(menu.products[4]!)).toBe(false);
  });

  it('gives products of the same name a subtitle: the English name, else the sizes', () => {
    const twins = catalog([
      product('a', [variant('a1', 100)], { name: ' لاتيه', name_en: ' Oat latte ' }),
      product('b', [variant('s', 100, { name: 'صغير' }), variant('k', 100, { name: 'كبير' })], { name: 'لاتيه ' }),
      product('c', [variant('c1', 100)], { name: 'موكا' }),
      product('d', [variant('d1', 100)], { name: 'موكا', available: false }),
    ]);
    expect(buildCatalogEntries(twins.products).map((e) => e.subtitle)).toEqual(['Oat latte', 'صغير · كبير', null]);
  });

  it.each<[string, string, string[]]>([
    ['all', '', ['latte', 'iced', 'caffe', 'five', 'sized', 'same-price']],
    ['hot', '', ['latte', 'caffe', 'five']],
    ['all', 'لاتيه', ['latte', 'iced', 'caffe']],
    ['hot', 'لاتيه', ['latte', 'caffe']],
    ['cold', 'five', []],
  ])('filters category %s by "%s", ranked and otherwise in catalogue order', (categoryId, query, ids) => {
    expect(filterCatalogEntries(entries, categoryId, query).map((e) => e.product.id)).toEqual(ids);
  });

  it('hands back the same list for "all" without a query', () => {
    expect(filterCatalogEntries(entries, 'all', ' ')).toBe(entries);
  });
});

describe('monogram', () => {
  it.each([
    ['abc', 5],
    ['', 2],
  ])('gives "%s" the tone %s', (key, tone) => {
    expect(monogramTone(key)).toBe(tone);
  });

  it('spreads ids over all seven tones', () => {
    const tones = new Set(Array.from({ length: 100 }, (_, i) => monogramTone(`product-${i}`)));
    expect(tones.size).toBe(7);
  });

  it.each([
    ['  لاتيه', 'ل'],
    ['𝒜lpha', '𝒜'],
    ['   ', ''],
  ])('takes the first character of "%s"', (name, letter) => {
    expect(monogramLetter(name)).toBe(letter);
  });
});
