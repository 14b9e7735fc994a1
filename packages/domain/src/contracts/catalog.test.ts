import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import {
  CreateModifierGroupCommand,
  CreateProductCommand,
  UpdateModifierGroupCommand,
  UpdateProductCommand,
  VariantUpdateInput,
  priceMinor,
} from './catalog.ts';

const variant = (extra: object = {}) => ({ name: 'Large', price_minor: 2500, ...extra });
const product = (extra: object = {}) => ({ command_id: id(1), name: 'Latte', variants: [variant()], ...extra });
const option = (extra: object = {}) => ({ name: 'Oat milk', price_minor: 500, ...extra });
const group = (extra: object = {}) => ({
  command_id: id(1),
  name: 'Milk',
  min_select: 0,
  max_select: 1,
  options: [option()],
  ...extra,
});

describe('priceMinor', () => {
  it.each([
    [0, []],
    [1_000_000_000, []],
    [1_000_000_001, ['price_minor exceeds maximum']],
    [2.5, ['price_minor must be an integer (piastres)']],
    [-1, ['price_minor must be >= 0']],
  ])('%s', (value, messages) => {
    expect(refusals(priceMinor, value).map((r) => r.message)).toEqual(messages);
  });
});

describe('CreateProductCommand', () => {
  it('fills the defaults and normalises names', () => {
    expect(parsed(CreateProductCommand, product({ name: '  Latte\u00A0\u00A0Art ', variants: [variant({ name: '' })] }))).toEqual({
      command_id: id(1),
      category_id: null,
      name: 'Latte Art',
      sort_order: 0,
      variants: [{ name: '', price_minor: 2500, sort_order: 0, active: true }],
      modifier_group_ids: [],
    });
  });

  it.each([
    ['all variants inactive', product({ variants: [variant({ active: false })] }), [{ path: 'variants', message: 'at least one variant must be active' }]],
    ['two variants with one id', product({ variants: [variant({ id: id(7) }), variant({ id: id(7) })] }), [{ path: 'variants', message: 'variant ids must not repeat' }]],
    ['a repeated option group', product({ modifier_group_ids: [id(3), id(3)] }), [{ path: 'modifier_group_ids', message: 'modifier_group_ids must not repeat a group' }]],
    ['a bare slug as photo', product({ image_key: 'latte' }), [{ path: 'image_key', message: 'Unknown menu library image' }]],
    ['an unknown library slug', product({ image_key: 'library:unicorn-latte' }), [{ path: 'image_key', message: 'Unknown menu library image' }]],
    ['a variant name of 41 units', product({ variants: [variant({ name: 'x'.repeat(41) })] }), [{ path: 'variants.0.name', message: 'must be at most 40 characters' }]],
    ['a name with an override', product({ name: 'La\u202Ette' }), [{ path: 'name', message: 'contains unsupported characters' }]],
    ['21 variants', product({ variants: Array.from({ length: 21 }, () => variant()) }), [{ path: 'variants', message: expect.any(String) }]],
  ])('refuses %s', (_, input, expected) => {
    expect(refusals(CreateProductCommand, input)).toEqual(expected);
  });

  it.each([
    ['two new variants without ids', product({ variants: [variant(), variant({ active: false })] })],
    ['a library photo', product({ image_key: 'library:americano' })],
    ['a null photo', product({ image_key: null })],
    ['a description of 280 units with astral characters', product({ description: '😀'.repeat(140) })],
  ])('accepts %s', (_, input) => {
    expect(refusals(CreateProductCommand, input)).toEqual([]);
  });

  it('counts astral characters as two units', () => {
    expect(refusals(CreateProductCommand, product({ name: '😀'.repeat(41) }))).toEqual([
      { path: 'name', message: 'must be at most 80 characters' },
    ]);
  });
});

describe('updates', () => {
  it('applies no active-variant rule and no defaults to an update', () => {
    const update = parsed(UpdateProductCommand, {
      command_id: id(1),
      expected_version: 3,
      variants: [{ id: id(2), name: 'Small', price_minor: 0, active: false }],
    });
    expect(update.variants).toEqual([{ id: id(2), name: 'Small', price_minor: 0, active: false }]);
    expect(parsed(VariantUpdateInput, variant())).toEqual({ name: 'Large', price_minor: 2500 });
  });

  it('refuses repeated variant ids and a version of 0', () => {
    expect(
      refusals(UpdateProductCommand, {
        command_id: id(1),
        expected_version: 0,
        variants: [variant({ id: id(2) }), variant({ id: id(2) })],
      }).map((r) => r.path),
    ).toEqual(['expected_version', 'variants']);
  });
});

describe('modifier groups', () => {
  it.each([
    ['max below min', group({ min_select: 2, max_select: 1, options: [option(), option()] }), [{ path: 'max_select', message: 'max_select must be >= min_select' }]],
    ['min above the active options', group({ min_select: 3, max_select: 3, options: [option(), option(), option({ active: false })] }), [{ path: 'min_select', message: 'min_select cannot exceed the number of active options' }]],
    ['repeated option ids', group({ options: [option({ id: id(5) }), option({ id: id(5) })] }), [{ path: 'options', message: 'option ids must not repeat' }]],
  ])('refuses %s', (_, input, expected) => {
    expect(refusals(CreateModifierGroupCommand, input)).toEqual(expected);
  });

  it('lets an update send only max_select below the stored minimum', () => {
    expect(refusals(UpdateModifierGroupCommand, { command_id: id(1), expected_version: 2, max_select: 1 })).toEqual([]);
    expect(refusals(UpdateModifierGroupCommand, { command_id: id(1), expected_version: 2, min_select: 3, max_select: 2 })).toEqual([
      { path: 'max_select', message: 'max_select must be >= min_select' },
    ]);
  });

  it('fills option defaults', () => {
    expect(parsed(CreateModifierGroupCommand, group()).options).toEqual([
      { name: 'Oat milk', price_minor: 500, sort_order: 0, active: true, available: true },
    ]);
  });
});
