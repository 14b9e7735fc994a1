import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cartReducer, EMPTY_CART, type Cart, type CartLineInput } from '../cart';
import { product, variant } from '../testdata/catalog';
import { CartPanel, type CartPanelProps } from './CartPanel';
import { UndoBar } from './UndoBar';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const latte = product('latte', [variant('m', 4500, { name: 'وسط' }), variant('l', 5500, { name: 'كبير' })], { name: 'لاتيه' });
const tea = product('tea', [variant('t', 1500, { name: 'عادي' })], { name: 'شاي' });
const line = (extra: Partial<CartLineInput>): CartLineInput => ({
  product: latte,
  variantId: 'm',
  variantName: 'وسط',
  optionIds: [],
  unitTotalMinor: 4500,
  ...extra,
});
const cartOf = (...lines: CartLineInput[]): Cart => lines.reduce<Cart>((c, l) => cartReducer(c, { type: 'add', ...l }), EMPTY_CART);

function mount(items: Cart, props: Partial<CartPanelProps> = {}) {
  const handlers = {
    onIncrement: vi.fn(),
    onDecrement: vi.fn(),
    onRemove: vi.fn(),
    onEdit: vi.fn(),
    onClear: vi.fn(),
    onConfirm: vi.fn(),
    onServiceModeChange: vi.fn(),
    onPickTable: vi.fn(),
    onBackToMenu: vi.fn(),
  };
  render(
    <CartPanel
      items={items}
      totalMinor={items.reduce((sum, item) => sum + item.unitTotalMinor * item.quantity, 0)}
      count={items.reduce((sum, item) => sum + item.quantity, 0)}
      optionNames={new Map([['oat', 'شوفان']])}
      serviceMode="takeaway"
      roomLabel="سفري"
      hasTables={false}
      selectedTableLabel={null}
      tableSelected={false}
      busy={false}
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('cart panel', () => {
  it('shows an empty order with nothing to clear or confirm', () => {
    mount(EMPTY_CART);
    expect(screen.getByText('الطلب فاضي')).toBeTruthy();
    expect(button('امسح الطلب').disabled).toBe(true);
    expect(button('أكّد الطلب').disabled).toBe(true);
    expect(button('صالة').disabled).toBe(true);
  });

  it('offers remove at one piece and minus above, with the unit row and the detail', () => {
    const items = cartOf(line({ optionIds: ['oat', 'gone'], note: 'حار', quantity: 3 }), line({ product: tea, variantId: 't', variantName: 'عادي', unitTotalMinor: 1500 }));
    const h = mount(items);
    const latteLine = button('عدّل لاتيه (وسط · شوفان)').closest('li')!;
    expect(within(latteLine).getByText('«حار»')).toBeTruthy();
    expect(within(latteLine).getByText('135 ج.م')).toBeTruthy();
    expect(within(latteLine).getByText('45 ج.م').parentElement!.textContent).toBe('45 ج.م للقطعة');
    fireEvent.click(within(latteLine).getByRole('button', { name: 'قلل كمية لاتيه' }));
    fireEvent.click(within(latteLine).getByRole('button', { name: 'احذف لاتيه' }));
    fireEvent.click(button('عدّل شاي'));
    fireEvent.click(button('احذف شاي'));
    expect([h.onDecrement.mock.calls, h.onRemove.mock.calls, h.onEdit.mock.calls]).toEqual([
      [[items[0]!.key]],
      [[items[0]!.key], [items[1]!.key]],
      [[items[1]!.key]],
    ]);
    expect(button('أكّد الطلب 150 ج.م').disabled).toBe(false);
    expect(screen.getByText('قطعة', { selector: '.cart-count' }).textContent).toBe('4 قطعة');
  });

  it('stops the plus at 99 and asks for a table before a dine-in confirm', () => {
    mount(cartOf(line({ quantity: 99 })), { serviceMode: 'dine_in', hasTables: true, roomLabel: 'صالة · اختار ترابيزة' });
    expect(button('زوّد كمية لاتيه').disabled).toBe(true);
    expect(button('أكّد الطلب 4,455 ج.م').disabled).toBe(true);
    expect(screen.getByText('اختار ترابيزة الأول.')).toBeTruthy();
    expect(button('اختار ترابيزة')).toBeTruthy();
  });
});

describe('undo bar', () => {
  it('expires six seconds after the latest removal, and renders nothing without text', () => {
    vi.useFakeTimers();
    const onExpire = vi.fn();
    const onUndo = vi.fn();
    const { rerender } = render(<UndoBar text="اتشال لاتيه" stamp={1} onUndo={onUndo} onExpire={onExpire} />);
    act(() => vi.advanceTimersByTime(5000));
    rerender(<UndoBar text="اتشال شاي" stamp={2} onUndo={onUndo} onExpire={onExpire} />);
    act(() => vi.advanceTimersByTime(5999));
    expect(onExpire).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onExpire).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'تراجع' }));
    expect(onUndo).toHaveBeenCalledTimes(1);
    rerender(<UndoBar text={null} stamp={2} onUndo={onUndo} onExpire={onExpire} />);
    expect(screen.queryByRole('status')).toBeNull();
  });
});
