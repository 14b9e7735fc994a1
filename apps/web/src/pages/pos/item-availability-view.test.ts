import { describe, expect, it } from 'vitest';
import {
  buildAvailabilityRows,
  catalogAvailability,
  countStopped,
  filterAvailabilityRows,
  isRowStopped,
  settleOptimistic,
  stoppedOptionCount,
} from './item-availability-view.ts';
import { catalog, category, group, option, product, variant } from './testdata/catalog.ts';

const sugar = group('sugar', 0, 1, [option('no-sugar', 0, { available: false }), option('light')]);
const milk = group('milk', 0, 1, [option('oat', 500, { available: false }), option('gone', 0, { active: false, available: false })]);
const closedGroup = group('closed', 0, 1, [option('hidden', 0, { available: false })], { active: false });
const menu = catalog(
  [
    product('latte', [variant('l', 5000)], { name: 'لاتيه', name_en: 'Latte', category_id: 'hot', modifier_group_ids: ['sugar', 'milk'] }),
    product('tea', [variant('t', 2000)], { name: 'شاي', name_en: 'Tea', category_id: 'hot', modifier_group_ids: ['sugar', 'closed'] }),
    product('sahlab', [variant('s', 4000)], { name: 'سحلب', category_id: 'hot', available: false }),
    product('juice', [variant('j', 3000)], { name: 'عصير برتقال', name_en: 'Orange juice', category_id: 'cold' }),
    product('old', [variant('o', 1000)], { name: 'قديم', active: false, available: false }),
  ],
  [sugar, milk, closedGroup],
  [category('hot'), category('cold')],
);
const rows = buildAvailabilityRows(menu);
const ids = (list: { product: { id: string } }[]) => list.map((row) => row.product.id);

describe('availability rows and counts', () => {
  it('lists every active product, stopped ones too, with the active extras of its active groups', () => {
    expect(ids(rows)).toEqual(['latte', 'tea', 'sahlab', 'juice']);
    expect(rows.map((row) => row.options.map((o) => o.id))).toEqual([['no-sugar', 'light', 'oat'], ['no-sugar', 'light'], [], []]);
    expect(rows.map(isRowStopped)).toEqual([true, true, true, false]);
    expect(rows.map(stoppedOptionCount)).toEqual([2, 1, 0, 0]);
  });

  it.each([
    ['no catalogue', null, 0],
    ['one stopped product and two stopped extras, one offered by two products', menu, 3],
    ['nothing stopped', catalog([product('a', [variant('a', 100)])], [group('g', 0, 1, [option('x')])]), 0],
    ['an inactive product or option is not stopped', catalog([product('a', [variant('a', 1)], { active: false, available: false })]), 0],
  ])('countStopped: %s', (_, input, count) => {
    expect(countStopped(input)).toBe(count);
  });
});

describe('filterAvailabilityRows', () => {
  it.each([
    ['all, no query: catalogue order', 'all', '', false, ['latte', 'tea', 'sahlab', 'juice']],
    ['a category', 'cold', '', false, ['juice']],
    ['only stopped: a product stopped, or one of its extras', 'all', '', true, ['latte', 'tea', 'sahlab']],
    ['only stopped within a category', 'cold', '', true, []],
    ['a query ranks the best match first', 'all', 'ش', false, ['tea']],
    ['an English query', 'all', 'orange', false, ['juice']],
    ['a query folds the ways a name is typed', 'all', 'لاتية', false, ['latte']],
    ['a query matching nothing', 'all', 'بيتزا', false, []],
    ['query and only-stopped together', 'all', 'لاتيه', true, ['latte']],
  ])('%s', (_, categoryId, query, onlyStopped, expected) => {
    expect(ids(filterAvailabilityRows(rows, categoryId, query, onlyStopped))).toEqual(expected);
  });

  it('orders by score, keeping catalogue order within a score', () => {
    const two = buildAvailabilityRows(
      catalog([
        product('b', [variant('b', 1)], { name: 'كوباية شاي' }),
        product('a', [variant('a', 1)], { name: 'شاي بلبن' }),
        product('c', [variant('c', 1)], { name: 'شاي أخضر' }),
      ]),
    );
    expect(ids(filterAvailabilityRows(two, 'all', 'شاي', false))).toEqual(['a', 'c', 'b']);
  });
});

describe('settleOptimistic', () => {
  const values = catalogAvailability(menu);
  it.each([
    ['the catalogue agrees and nothing is in flight: dropped', [['product:latte', true]], [], []],
    ['the catalogue still differs: kept', [['product:sahlab', true]], [], [['product:sahlab', true]]],
    ['in flight, even when it agrees: kept', [['option:oat', false]], ['option:oat'], [['option:oat', false]]],
    ['a shared extra settles once for every product', [['option:no-sugar', false], ['option:light', false]], [], [['option:light', false]]],
  ] as const)('%s', (_, optimistic, inFlight, left) => {
    const settled = settleOptimistic(new Map(optimistic), new Set(inFlight), values);
    expect([...settled]).toEqual(left);
  });

  it('gives back the same map when nothing settles', () => {
    const optimistic = new Map([['product:sahlab', true]]);
    expect(settleOptimistic(optimistic, new Set(), values)).toBe(optimistic);
  });
});
