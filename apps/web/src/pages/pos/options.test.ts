import { beforeEach, describe, expect, it } from 'vitest';
import { MAX_AMOUNT_MINOR } from '@morvat/domain/money';
import {
  autoCommits,
  clearGroup,
  initialSelection,
  needsChoice,
  resolveOptionsSelection,
  selectionHint,
  toggleOption,
} from './options';
import { LAST_VARIANT_KEY, lastVariantFor, rememberVariant } from './variant-memory';
import { catalog, group, option, product, variant } from './testdata/catalog';

const milk = group('milk', 1, 1, [option('full'), option('oat', 500)]);
const onlyMilk = group('only-milk', 1, 1, [option('full'), option('oat', 500, { available: false })]);
const syrups = group('syrups', 0, 2, [option('vanilla', 300), option('caramel', 300), option('hazelnut', 400)]);
const sugar = group('sugar', 0, 1, [option('none'), option('one')]);
const shots = group('shots', 2, 2, [option('s1', 100), option('s2', 100)]);
const allOut = group('all-out', 1, 1, [option('x', 0, { available: false }), option('y', 0, { active: false })]);

const one = [variant('v1', 4000)];
const three = [variant('s', 3000), variant('m', 4000), variant('l', 5000)];
const menu = catalog([], [milk, onlyMilk, syrups, sugar, shots, allOut]);
const p = (groups: string[], variants = one) => product('p', variants, { modifier_group_ids: groups });

describe('selection rules', () => {
  it.each([
    [1, 1, 'اختار واحد'],
    [3, 1, 'اختار واحد'],
    [0, 1, 'اختياري · واحد بس'],
    [0, 3, 'اختياري · لحد 3'],
    [2, 2, 'اختار 2'],
    [1, 3, 'اختار من 1 لحد 3'],
  ])('writes min %s, max %s as "%s"', (min, max, text) => {
    expect(selectionHint(min, max)).toBe(text);
  });

  it.each<[string, string[], string[], boolean, { variantId: string; optionIds: string[] }]>([
    ['one size, no groups', [], one.map((v) => v.id), false, { variantId: 'v1', optionIds: [] }],
    ['one size, a required group of one pickable option', ['only-milk'], ['v1'], false, { variantId: 'v1', optionIds: ['full'] }],
    ['one size, a required group of two options', ['milk'], ['v1'], true, { variantId: 'v1', optionIds: [] }],
    ['one size, an optional group', ['sugar'], ['v1'], true, { variantId: 'v1', optionIds: [] }],
    ['one size, a group requiring exactly its two options', ['shots'], ['v1'], false, { variantId: 'v1', optionIds: ['s1', 's2'] }],
    ['three sizes', [], three.map((v) => v.id), true, { variantId: '', optionIds: [] }],
  ])('%s: initial selection and whether a choice is left', (_, groups, variantIds, choice, initial) => {
    const item = p(groups, variantIds.length === 1 ? one : three);
    expect(initialSelection(item, menu)).toEqual(initial);
    expect(needsChoice(item, menu)).toBe(choice);
  });

  it('auto-commits only when every group asks for exactly one', () => {
    expect(autoCommits(p([]), menu)).toBe(true);
    expect(autoCommits(p(['milk', 'only-milk']), menu)).toBe(true);
    expect(autoCommits(p(['milk', 'sugar']), menu)).toBe(false);
  });

  it.each<[string, string[], string, string[]]>([
    ['a radio tap replaces the pick and moves the group last', ['full', 'vanilla'], 'oat', ['vanilla', 'oat']],
    ['a tap on the chosen radio keeps it', ['oat'], 'oat', ['oat']],
  ])('single choice: %s', (_, current, tapped, expected) => {
    expect(toggleOption(milk, current, tapped)).toEqual(expected);
  });

  it.each<[string, string[], string, string[]]>([
    ['adds at the end of its group', ['vanilla', 'full'], 'caramel', ['full', 'vanilla', 'caramel']],
    ['a tap on a chosen option removes it', ['vanilla', 'caramel'], 'vanilla', ['caramel']],
    ['a full group changes nothing', ['vanilla', 'caramel'], 'hazelnut', ['vanilla', 'caramel']],
  ])('multiple choice: %s', (_, current, tapped, expected) => {
    expect(toggleOption(syrups, current, tapped)).toEqual(expected);
  });

  it('clears only the group for "بدون"', () => {
    expect(clearGroup(sugar, ['one', 'vanilla'])).toEqual(['vanilla']);
  });

  it.each<[string, string, string[], object]>([
    ['prices size plus options', 'm', ['oat', 'vanilla', 'caramel'], { ok: true, unitTotalMinor: 4000 + 500 + 600 }],
    ['ignores ids of no group of the product', 'm', ['oat', 'stranger'], { ok: true, unitTotalMinor: 4500 }],
    ['refuses an unknown size', 'xl', ['oat'], { ok: false, reason: 'no_variant' }],
    ['refuses a missed minimum', 'm', [], { ok: false, reason: 'selection' }],
    ['refuses a passed maximum', 'm', ['full', 'vanilla', 'caramel', 'hazelnut'], { ok: false, reason: 'selection' }],
  ])('resolves a selection: %s', (_, variantId, optionIds, expected) => {
    expect(resolveOptionsSelection(p(['milk', 'syrups'], three), menu, variantId, optionIds)).toMatchObject(expected);
  });

  it('reports a unit price past the money bound instead of throwing', () => {
    const dear = catalog([], [group('gold', 0, 1, [option('leaf', MAX_AMOUNT_MINOR)])]);
    expect(resolveOptionsSelection(p(['gold'], [variant('v1', 1)]), dear, 'v1', ['leaf'])).toEqual({
      ok: false,
      reason: 'amount',
    });
  });

  it('leaves a required group whose options are all out to be named by the sheet', () => {
    const item = p(['all-out']);
    expect(initialSelection(item, menu).optionIds).toEqual([]);
    expect(resolveOptionsSelection(item, menu, 'v1', []).ok).toBe(false);
  });
});

describe('size memory', () => {
  beforeEach(() => localStorage.clear());

  it('drops the product remembered longest ago at the 201st, and moves a re-remembered one last', () => {
    for (let i = 0; i < 200; i++) rememberVariant(`p${i}`, `v${i}`);
    rememberVariant('p0', 'other');
    rememberVariant('p200', 'v200');
    const memory = JSON.parse(localStorage.getItem(LAST_VARIANT_KEY)!) as Record<string, string>;
    expect(Object.keys(memory)).toHaveLength(200);
    expect(lastVariantFor('p1')).toBeNull();
    expect(Object.keys(memory).slice(-2)).toEqual(['p0', 'p200']);
    expect(lastVariantFor('p0')).toBe('other');
  });

  it('writes nothing when the same size is remembered again', () => {
    rememberVariant('a', 'x');
    rememberVariant('b', 'y');
    const before = localStorage.getItem(LAST_VARIANT_KEY);
    rememberVariant('a', 'x');
    expect(localStorage.getItem(LAST_VARIANT_KEY)).toBe(before);
  });

  it.each([['not JSON', '{'], ['an array', '["a"]'], ['null', 'null'], ['a number member', '{"a":5}']])(
    'reads junk (%s) as nothing remembered and recovers on the next recording',
    (_, junk) => {
      localStorage.setItem(LAST_VARIANT_KEY, junk);
      expect(lastVariantFor('a')).toBeNull();
      rememberVariant('a', 'x');
      expect(lastVariantFor('a')).toBe('x');
    },
  );

  it('sells on without a storage', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    } as unknown as Storage;
    expect(lastVariantFor('a', broken)).toBeNull();
    expect(() => rememberVariant('a', 'x', broken)).not.toThrow();
  });
});
