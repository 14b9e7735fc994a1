import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { cartReducer, EMPTY_CART, type Cart, type CartLineInput } from './cart';
import {
  CART_TTL_MS,
  cartStorageKey,
  loadCart,
  REPRICED_MESSAGE,
  repricedWithDroppedMessage,
  repriceCart,
  RESTORED_MESSAGE,
  restoredWithDroppedMessage,
  saveCart,
  useCartPersistence,
  type ConfirmedCartLedger,
} from './cart-persistence';
import { useCart } from './hooks/useCart';
import { catalog, group, option, product, variant } from './testdata/catalog';

const BRANCH = 'b1';
const DEVICE = 'd1';
const NOW = 1_800_000_000_000;

const milk = group('milk', 1, 1, [option('full'), option('oat', 500)]);
const syrup = group('syrup', 0, 2, [option('vanilla', 300), option('caramel', 300)]);
const latte = product('latte', [variant('m', 4500, { name: 'وسط' }), variant('l', 5500)], {
  name: 'لاتيه',
  modifier_group_ids: ['milk', 'syrup'],
});
const tea = product('tea', [variant('t', 1500)]);
const menu = catalog([latte, tea], [milk, syrup]);

const input = (extra: Partial<CartLineInput> = {}): CartLineInput => ({
  product: latte,
  variantId: 'm',
  variantName: 'وسط',
  optionIds: ['oat', 'vanilla'],
  unitTotalMinor: 5300,
  ...extra,
});
const cartOf = (...lines: CartLineInput[]): Cart =>
  lines.reduce<Cart>((cart, line) => cartReducer(cart, { type: 'add', ...line }), EMPTY_CART);
const stored = () => JSON.parse(localStorage.getItem(cartStorageKey(BRANCH, DEVICE)) ?? 'null');
const store = (value: unknown) =>
  localStorage.setItem(cartStorageKey(BRANCH, DEVICE), typeof value === 'string' ? value : JSON.stringify(value));
const storedLine = (extra: object = {}) => ({
  productId: 'latte',
  variantId: 'm',
  optionIds: ['oat'],
  note: null,
  quantity: 1,
  ...extra,
});

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('saving the cart', () => {
  it('stores only the choices, in order, under the branch and device', () => {
    saveCart(BRANCH, DEVICE, cartOf(input({ note: 'حار', quantity: 2 }), { ...input(), product: tea, variantId: 't', optionIds: [] }), NOW);
    expect(localStorage.getItem(cartStorageKey(BRANCH, DEVICE))).toBe(
      JSON.stringify({
        savedAt: NOW,
        lines: [
          { productId: 'latte', variantId: 'm', optionIds: ['oat', 'vanilla'], note: 'حار', quantity: 2 },
          { productId: 'tea', variantId: 't', optionIds: [], note: null, quantity: 1 },
        ],
      }),
    );
  });

  it('removes the key for an empty cart and writes nothing without a device', () => {
    saveCart(BRANCH, DEVICE, cartOf(input()), NOW);
    saveCart(BRANCH, null, EMPTY_CART, NOW);
    expect(stored()).not.toBeNull();
    saveCart(BRANCH, DEVICE, EMPTY_CART, NOW);
    expect(stored()).toBeNull();
    saveCart(BRANCH, null, cartOf(input()), NOW);
    expect(localStorage.length).toBe(0);
  });

  it('ignores a storage that refuses', () => {
    const full = { setItem: () => { throw new DOMException('full', 'QuotaExceededError'); }, removeItem: () => undefined };
    expect(() => saveCart(BRANCH, DEVICE, cartOf(input()), NOW, full as unknown as Storage)).not.toThrow();
  });
});

describe('reading the cart back', () => {
  it('rebuilds names and prices from the catalogue and caps a quantity at 99 on the way in', () => {
    store({ savedAt: NOW, lines: [storedLine({ optionIds: ['oat', 'vanilla'], quantity: 120, note: ' حار ' })] });
    const { lines, dropped } = loadCart(BRANCH, DEVICE, menu, NOW);
    expect(dropped).toBe(0);
    expect(lines).toEqual([
      { product: latte, variantId: 'm', variantName: 'وسط', optionIds: ['oat', 'vanilla'], unitTotalMinor: 5300, note: 'حار', quantity: 120 },
    ]);
    expect(cartReducer(EMPTY_CART, { type: 'add', ...lines[0]! })[0]!.quantity).toBe(99);
  });

  it.each<[string, number, boolean]>([
    ['saved exactly four hours ago', NOW - CART_TTL_MS, true],
    ['saved four hours and a millisecond ago', NOW - CART_TTL_MS - 1, false],
    ['dated 60 s ahead', NOW + 60_000, true],
    ['dated 61 s ahead', NOW + 61_000, false],
  ])('a cart %s comes back: %s', (_, savedAt, back) => {
    store({ savedAt, lines: [storedLine()] });
    expect(loadCart(BRANCH, DEVICE, menu, NOW).lines).toHaveLength(back ? 1 : 0);
  });

  it.each([
    ['not JSON', '{"savedAt":'],
    ['no savedAt', { lines: [storedLine()] }],
    ['savedAt as text', { savedAt: String(NOW), lines: [storedLine()] }],
    ['lines not a list', { savedAt: NOW, lines: {} }],
    ['null', 'null'],
  ])('treats a stored cart with %s as none, without a dropped count', (_, value) => {
    store(value);
    expect(loadCart(BRANCH, DEVICE, menu, NOW)).toEqual({ lines: [], dropped: 0 });
  });

  it('skips lines of the wrong shape silently and counts the ones no longer sold', () => {
    const unsellable = catalog(
      [latte, { ...tea, available: false }],
      [milk, { ...syrup, options: [syrup.options[0]!, { ...syrup.options[1]!, available: false }] }],
    );
    store({
      savedAt: NOW,
      lines: [
        storedLine(),
        storedLine({ quantity: 0 }),
        storedLine({ quantity: 1.5 }),
        storedLine({ optionIds: 'oat' }),
        storedLine({ productId: 7 }),
        storedLine({ note: 5 }),
        'junk',
        storedLine({ productId: 'tea', variantId: 't', optionIds: [] }), // product stopped
        storedLine({ variantId: 'gone' }), // size gone
        storedLine({ optionIds: ['oat', 'caramel'] }), // option stopped
        storedLine({ optionIds: [] }), // required milk missing
        storedLine({ optionIds: ['oat', 'oat'] }), // doubled pick
        storedLine({ note: 'حار\u202E' }), // a note the back end refuses
      ],
    });
    const { lines, dropped } = loadCart(BRANCH, DEVICE, unsellable, NOW);
    expect(lines).toHaveLength(1);
    expect(dropped).toBe(6);
  });

  it('gives nothing without a device id and keeps branches and devices apart', () => {
    store({ savedAt: NOW, lines: [storedLine()] });
    expect(loadCart(BRANCH, null, menu, NOW).lines).toEqual([]);
    expect(loadCart('other', DEVICE, menu, NOW).lines).toEqual([]);
    expect(loadCart(BRANCH, 'd2', menu, NOW).lines).toEqual([]);
  });
});

describe('re-pricing against a newer catalogue', () => {
  const cart = cartOf(input(), { ...input(), product: tea, variantId: 't', variantName: 't', optionIds: [], unitTotalMinor: 1500 });

  it('changes nothing when prices are equal, even when names changed', () => {
    const renamed = catalog([{ ...latte, name: 'لاتيه جديد', variants: [{ ...latte.variants[0]!, name: 'M' }, latte.variants[1]!] }, tea], [milk, syrup]);
    expect(repriceCart(cart, renamed)).toEqual({ updates: [] });
  });

  it('re-prices a line whose price changed and drops one no longer sold', () => {
    const dearer = { ...latte, variants: [{ ...latte.variants[0]!, price_minor: 4700 }, latte.variants[1]!] };
    const { updates } = repriceCart(cart, catalog([dearer, { ...tea, available: false }], [milk, syrup]));
    expect(updates).toEqual([
      { key: cart[0]!.key, line: expect.objectContaining({ product: dearer, unitTotalMinor: 5500, quantity: 1 }) },
      { key: cart[1]!.key, line: null },
    ]);
  });
});

describe('the cart kept across reloads', () => {
  function mount(initialCatalog: CatalogDto | null, deviceId: string | null = DEVICE, ledger: ConfirmedCartLedger | null = null) {
    const notify = vi.fn<(text: string) => void>();
    const view = renderHook(
      ({ catalog: current }: { catalog: CatalogDto | null }) => {
        const cart = useCart();
        const persistence = useCartPersistence({ branchId: BRANCH, deviceId, catalog: current, cart, notify, ledger });
        return { cart, ...persistence };
      },
      { initialProps: { catalog: initialCatalog } },
    );
    return { ...view, notify };
  }

  it('never erases the stored cart before the first catalogue, then restores and re-saves it', () => {
    store({ savedAt: Date.now() - 1000, lines: [storedLine({ quantity: 2 })] });
    const before = localStorage.getItem(cartStorageKey(BRANCH, DEVICE));
    const { result, rerender, notify } = mount(null);
    expect(localStorage.getItem(cartStorageKey(BRANCH, DEVICE))).toBe(before);
    rerender({ catalog: menu });
    expect(result.current.cart.items.map((item) => item.quantity)).toEqual([2]);
    expect(notify).toHaveBeenCalledWith(RESTORED_MESSAGE);
    expect(stored().savedAt).toBeGreaterThan(Date.now() - 1000);
  });

  it('tells of dropped lines and erases a cart whose lines were all dropped', () => {
    store({ savedAt: Date.now(), lines: [storedLine({ variantId: 'gone' }), storedLine({ productId: 'gone' })] });
    const { result, notify } = mount(menu);
    expect(result.current.cart.items).toEqual([]);
    expect(notify).toHaveBeenCalledWith(restoredWithDroppedMessage(2));
    expect(stored()).toBeNull();
  });

  it('re-prices at a newer catalogue in place, and says nothing when prices stay', () => {
    const { result, rerender, notify } = mount(menu);
    act(() => {
      result.current.cart.add({ ...input(), product: tea, variantId: 't', optionIds: [], unitTotalMinor: 1500 });
      result.current.cart.add(input({ quantity: 3 }));
    });
    rerender({ catalog: catalog([latte, tea], [milk, syrup]) });
    expect(notify).not.toHaveBeenCalled();
    const dearer = { ...latte, variants: [{ ...latte.variants[0]!, price_minor: 4700 }, latte.variants[1]!] };
    rerender({ catalog: catalog([dearer, tea], [milk, syrup]) });
    expect(result.current.cart.items.map((item) => [item.product.id, item.quantity, item.unitTotalMinor])).toEqual([
      ['tea', 1, 1500],
      ['latte', 3, 5500],
    ]);
    expect(notify).toHaveBeenLastCalledWith(REPRICED_MESSAGE);
    rerender({ catalog: catalog([dearer], [milk, syrup]) });
    expect(notify).toHaveBeenLastCalledWith(repricedWithDroppedMessage(1));
  });

  it('never stores a cart given back by a failed send, and saves again once the cart was empty', () => {
    const { result } = mount(menu);
    act(() => result.current.cart.add(input()));
    const failed = result.current.cart.items;
    act(() => result.current.cart.clear());
    act(() => result.current.restoreFailedCart(failed));
    expect(result.current.cart.items).toHaveLength(1);
    expect(stored()).toBeNull();
    act(() => result.current.cart.add({ ...input(), product: tea, variantId: 't', optionIds: [] }));
    expect(stored()).toBeNull();
    act(() => result.current.cart.clear());
    act(() => result.current.cart.add(input()));
    expect(stored().lines).toHaveLength(1);
  });

  it('neither saves nor restores without a device id', () => {
    store({ savedAt: Date.now(), lines: [storedLine()] });
    const { result } = mount(menu, null);
    act(() => result.current.cart.add(input()));
    expect(result.current.cart.items).toHaveLength(1);
    expect(stored().lines[0].optionIds).toEqual(['oat']);
  });
});

describe('a cart whose order was made', () => {
  /** A ledger that names `confirmed` as confirmed, answering when `answer` is called. */
  function ledgerOf(confirmed: string[]) {
    let answer: () => void = () => undefined;
    const asked = new Promise<void>((resolve) => (answer = resolve));
    const ledger: ConfirmedCartLedger = {
      isConfirmed: async (cart) => {
        await asked;
        return cart.cartId !== null && confirmed.includes(cart.cartId);
      },
      record: () => Promise.resolve(),
    };
    return { ledger, answer: () => act(async () => answer()) };
  }
  const mountWith = (ledger: ConfirmedCartLedger) => {
    const notify = vi.fn<(text: string) => void>();
    const view = renderHook(() => {
      const cart = useCart();
      return { cart, ...useCartPersistence({ branchId: BRANCH, deviceId: DEVICE, catalog: menu, cart, notify, ledger }) };
    });
    return { ...view, notify };
  };

  it('is erased at the restore without a notice; lines tapped while the store was asked are saved after', async () => {
    store({ savedAt: Date.now() - 1000, lines: [storedLine()], cartId: 'c1' });
    const { ledger, answer } = ledgerOf(['c1']);
    const { result, notify } = mountWith(ledger);
    act(() => result.current.cart.add({ ...input(), product: tea, variantId: 't', optionIds: [] }));
    expect(stored().cartId).toBe('c1');
    await answer();
    expect(result.current.cart.items.map((item) => item.product.id)).toEqual(['tea']);
    expect(notify).not.toHaveBeenCalled();
    expect(stored().lines.map((l: { productId: string }) => l.productId)).toEqual(['tea']);
    expect(stored().cartId).not.toBe('c1');
  });

  it('any other stored cart comes back with its notice and keeps its identity', async () => {
    store({ savedAt: Date.now() - 1000, lines: [storedLine()], cartId: 'c2' });
    const { ledger, answer } = ledgerOf(['c1']);
    const { result, notify } = mountWith(ledger);
    await answer();
    expect(result.current.cart.items).toHaveLength(1);
    expect(notify).toHaveBeenCalledWith(RESTORED_MESSAGE);
    expect(stored().cartId).toBe('c2');
    expect(result.current.cartIdentity()).toBe('c2');
  });

  it('keeps one identity through edits and a clear by the cashier, and a new one after its order was accepted', async () => {
    const { ledger, answer } = ledgerOf([]);
    const { result } = mountWith(ledger);
    await answer();
    act(() => result.current.cart.add(input()));
    const first = stored().cartId;
    expect(result.current.cartIdentity()).toBe(first);
    act(() => result.current.cart.clear());
    act(() => result.current.cart.add(input({ quantity: 2 })));
    expect(stored().cartId).toBe(first);
    act(() => result.current.clearConfirmedCart());
    expect(stored()).toBeNull();
    act(() => result.current.cart.add(input()));
    expect(stored().cartId).toEqual(expect.any(String));
    expect(stored().cartId).not.toBe(first);
  });
});
