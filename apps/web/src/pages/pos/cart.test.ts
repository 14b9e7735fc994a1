import { describe, expect, it } from 'vitest';
import { MAX_AMOUNT_MINOR } from '@morvat/domain/money';
import { OrderLineInputSchema } from '@morvat/domain/contracts/orders';
import {
  cartCount,
  cartLineKey,
  cartReducer,
  cartTotalMinor,
  EMPTY_CART,
  normalizeNote,
  noteProblem,
  NOTE_REFUSED_MESSAGE,
  quantityByProduct,
  quantityByVariant,
  type Cart,
  type CartAction,
  type CartLineInput,
} from './cart';
import { product, variant } from './testdata/catalog';

const latte = product('latte', [variant('latte-m', 4500), variant('latte-l', 5500)]);
const tea = product('tea', [variant('tea-1', 1500)]);
const water = product('water', [variant('water-1', 1000)]);

const line = (p = latte, extra: Partial<CartLineInput> = {}): CartLineInput => ({
  product: p,
  variantId: p.variants[0]!.id,
  variantName: p.variants[0]!.name,
  optionIds: [],
  unitTotalMinor: p.variants[0]!.price_minor,
  ...extra,
});

const run = (actions: CartAction[], from: Cart = EMPTY_CART) => actions.reduce(cartReducer, from);
const add = (input: CartLineInput): CartAction => ({ type: 'add', ...input });
const names = (cart: Cart) => cart.map((item) => `${item.product.id}×${item.quantity}`);

describe('notes', () => {
  it.each([
    ['absent', undefined, null],
    ['white space only', ' \t\u00A0 ', null],
    ['invisible format characters only', '\u200B\u200C', null],
    ['trimmed', '  من غير تلج  ', 'من غير تلج'],
    ['inner runs collapsed', 'سكر\t\t  زيادة', 'سكر زيادة'],
    ['NFC', 'cafe\u0301', 'caf\u00E9'],
    ['140 units kept', 'ا'.repeat(140), 'ا'.repeat(140)],
    ['cut to 140 after trimming', `   ${'ب'.repeat(150)}`, 'ب'.repeat(140)],
    ['cut before a character outside the basic plane', `${'x'.repeat(139)}😀`, 'x'.repeat(139)],
    ['a cut that ends in a space is trimmed', `${'x'.repeat(139)} yz`, 'x'.repeat(139)],
  ])('normalizes a note: %s', (_, input, expected) => {
    expect(normalizeNote(input)).toBe(expected);
  });

  it.each([
    ['a bidirectional override', 'من غير \u202Eتلج'],
    ['an isolate', '\u2067تلج\u2069'],
    ['a C1 control', 'تلج\u0085'],
    ['a NUL', 'تلج\u0000'],
  ])('refuses %s as typed, as the back end would', (_, typed) => {
    expect(noteProblem(typed)).toBe(NOTE_REFUSED_MESSAGE);
  });

  it('accepts what the back end accepts: every note it lets through passes the order line schema', () => {
    for (const typed of ['من غير تلج', 'سكر\tزيادة', `${'x'.repeat(139)}😀`, ' '.repeat(3) + 'ب'.repeat(200)]) {
      expect(noteProblem(typed)).toBeNull();
      const note = normalizeNote(typed)!;
      const parsed = OrderLineInputSchema.safeParse({
        product_id: '8c0b2a4e-1f3d-4b6a-9c2e-000000000001',
        variant_id: '8c0b2a4e-1f3d-4b6a-9c2e-000000000002',
        quantity: 1,
        note,
      });
      expect(parsed.success).toBe(true);
      expect(parsed.data?.note).toBe(note);
    }
  });

  it('makes one line of notes that differ only by white space or normal form, two of different notes', () => {
    const cart = run([
      add(line(latte, { note: ' cafe\u0301 ' })),
      add(line(latte, { note: 'caf\u00E9' })),
      add(line(latte, { note: 'من غير تلج' })),
      add(line(latte, { note: '   ' })),
      add(line(latte)),
    ]);
    expect(cart.map((item) => [item.note, item.quantity])).toEqual([
      ['caf\u00E9', 2],
      ['من غير تلج', 1],
      [null, 2],
    ]);
  });
});

describe('cart transitions', () => {
  it('makes one line of one size with the same options picked in any order', () => {
    const cart = run([add(line(latte, { optionIds: ['b', 'a'] })), add(line(latte, { optionIds: ['a', 'b'] }))]);
    expect(cart).toHaveLength(1);
    expect(cart[0]!.quantity).toBe(2);
    expect(cart[0]!.optionIds).toEqual(['b', 'a']);
    expect(cart[0]!.key).toBe(cartLineKey('latte', 'latte-m', ['a', 'b']));
  });

  it.each([
    [150, 99],
    [0, 1],
    [-3, 1],
    [2.7, 2],
    [Number.NaN, 1],
    [undefined, 1],
  ])('clamps an added quantity of %s to %s', (quantity, expected) => {
    expect(run([add(line(latte, { quantity }))])[0]!.quantity).toBe(expected);
  });

  it.each<[string, (key: string) => CartAction[]]>([
    ['add to a line at 99', () => [add(line(latte, { quantity: 1 }))]],
    ['increment a line at 99', (key) => [{ type: 'increment', key }]],
    ['increment an unknown key', () => [{ type: 'increment', key: 'nope' }]],
    ['decrement an unknown key', () => [{ type: 'decrement', key: 'nope' }]],
    ['remove an unknown key', () => [{ type: 'remove', key: 'nope' }]],
    ['replace an unknown key', () => [{ type: 'replace', key: 'nope', line: line(tea) }]],
    ['replace a line with itself', (key) => [{ type: 'replace', key, line: line(latte, { quantity: 99 }) }]],
    ['reinsert nothing', () => [{ type: 'reinsert', lines: [] }]],
    ['restore nothing', () => [{ type: 'restore', items: [] }]],
  ])('returns the very same cart for a step that changes nothing: %s', (_, actions) => {
    const full = run([add(line(latte, { quantity: 99 }))]);
    expect(run(actions(full[0]!.key), full)).toBe(full);
  });

  it('keeps the empty cart on clear and returns EMPTY_CART from a full one', () => {
    expect(cartReducer(EMPTY_CART, { type: 'clear' })).toBe(EMPTY_CART);
    expect(run([add(line(tea)), { type: 'clear' }])).toBe(EMPTY_CART);
  });

  it('removes a line that is decremented from 1', () => {
    const cart = run([add(line(tea)), add(line(latte))]);
    expect(names(cartReducer(cart, { type: 'decrement', key: cart[0]!.key }))).toEqual(['latte×1']);
  });

  it('keeps an edited line in place with its new quantity, not the sum', () => {
    const cart = run([add(line(tea)), add(line(latte, { quantity: 5 })), add(line(water))]);
    const edited = cartReducer(cart, {
      type: 'replace',
      key: cart[1]!.key,
      line: line(latte, { variantId: 'latte-l', variantName: 'L', unitTotalMinor: 5500, quantity: 2 }),
    });
    expect(edited.map((item) => [item.variantId, item.quantity])).toEqual([
      ['tea-1', 1],
      ['latte-l', 2],
      ['water-1', 1],
    ]);
  });

  it('merges an edited line into the line it now equals, at that line\u2019s place, capped at 99', () => {
    const cart = run([add(line(latte, { quantity: 60 })), add(line(tea)), add(line(latte, { note: 'حار', quantity: 50 }))]);
    const merged = cartReducer(cart, { type: 'replace', key: cart[2]!.key, line: line(latte, { quantity: 50 }) });
    expect(names(merged)).toEqual(['latte×99', 'tea×1']);
  });

  it('puts cleared lines back before what was added since (A, B, C, then D → A, B, C, D)', () => {
    const cart = run([add(line(latte)), add(line(tea)), add(line(water))]);
    const removed = cart.map((item, index) => ({ item, index }));
    const coffee = product('coffee', [variant('coffee-1', 2000)]);
    const after = run([{ type: 'clear' }, add(line(coffee)), { type: 'reinsert', lines: removed }], cart);
    expect(names(after)).toEqual(['latte×1', 'tea×1', 'water×1', 'coffee×1']);
  });

  it('merges a restored line into the same line added again in the meantime (A, C, B with B summed)', () => {
    const cart = run([add(line(latte)), add(line(tea, { quantity: 2 })), add(line(water))]);
    const removed = [{ item: cart[1]!, index: 1 }];
    const after = run(
      [{ type: 'remove', key: cart[1]!.key }, add(line(tea, { quantity: 3 })), { type: 'reinsert', lines: removed }],
      cart,
    );
    expect(names(after)).toEqual(['latte×1', 'water×1', 'tea×5']);
  });

  it('restores a given list whatever the cart held, as a copy', () => {
    const given = run([add(line(water))]);
    const restored = cartReducer(run([add(line(tea))]), { type: 'restore', items: given });
    expect(restored).toEqual(given);
    expect(restored).not.toBe(given);
  });

  it('refuses a step that would take the total past the money bound, and stays priceable', () => {
    const dear = product('dear', [variant('dear-1', MAX_AMOUNT_MINOR / 2)]);
    const cart = run([add(line(dear, { quantity: 2 }))]);
    expect(cartTotalMinor(cart)).toBe(MAX_AMOUNT_MINOR);
    expect(run([add(line(tea))], cart)).toBe(cart);
    expect(cartReducer(cart, { type: 'increment', key: cart[0]!.key })).toBe(cart);
    expect(run([add(line(dear, { quantity: 3 }))])).toBe(EMPTY_CART);
  });

  it('derives total, pieces and per-product and per-size quantities', () => {
    const cart = run([
      add(line(latte, { quantity: 2 })),
      add(line(latte, { variantId: 'latte-l', unitTotalMinor: 6000, note: 'حار' })),
      add(line(tea, { quantity: 3 })),
    ]);
    expect(cartTotalMinor(cart)).toBe(2 * 4500 + 6000 + 3 * 1500);
    expect(cartCount(cart)).toBe(6);
    expect(quantityByProduct(cart)).toEqual(new Map([['latte', 3], ['tea', 3]]));
    expect(quantityByVariant(cart)).toEqual(new Map([['latte-m', 2], ['latte-l', 1], ['tea-1', 3]]));
  });
});
