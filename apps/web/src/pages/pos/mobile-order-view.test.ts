import { describe, expect, it } from 'vitest';
import { stepAfterConfirm } from './mobile-order-view.ts';

describe('stepAfterConfirm', () => {
  const cart = ['latte'];
  const emptied: string[] = [];
  const edited = ['latte', 'tea'];

  it.each([
    ['nothing watched stays', null, cart, false, { watch: null, backToCatalog: false }],
    ['nothing watched, even an empty cart, stays', null, emptied, false, { watch: null, backToCatalog: false }],
    ['the confirm emptied the cart: back to the catalogue', cart, emptied, false, { watch: null, backToCatalog: true }],
    ['an error on the same cart: the confirm was refused, stay', cart, cart, true, { watch: null, backToCatalog: false }],
    ['the same cart, no answer yet: keep watching', cart, cart, false, { watch: cart, backToCatalog: false }],
    ['the cart was edited instead: stop watching, stay', cart, edited, false, { watch: null, backToCatalog: false }],
    ['an emptied cart wins over an error', cart, emptied, true, { watch: null, backToCatalog: true }],
  ])('%s', (_, watched, current, failed, step) => {
    expect(stepAfterConfirm(watched, current, failed)).toEqual(step);
  });

  it('an edit after confirm ends the watch, so clearing the cart by hand later keeps the cart open', () => {
    const first = stepAfterConfirm(cart, edited, false);
    expect(stepAfterConfirm(first.watch, emptied, false).backToCatalog).toBe(false);
  });
});
