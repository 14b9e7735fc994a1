import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CatalogDto, ProductDto } from '@morvat/domain/contracts/catalog';
import type { CartLineInput } from '../cart';
import { NOTE_REFUSED_MESSAGE } from '../cart';
import { catalog, group, option, product, variant } from '../testdata/catalog';
import { ProductOptionsDialog, type ProductOptionsDialogProps } from './ProductOptionsDialog';

afterEach(cleanup);

const milk = group('milk', 1, 1, [option('full', 0, { name: 'كامل' }), option('oat', 500, { name: 'شوفان' })], { name: 'اللبن' });
const sugar = group('sugar', 0, 1, [option('one', 0, { name: 'سكر' })], { name: 'السكر' });
const syrups = group(
  'syrups',
  0,
  2,
  [option('vanilla', 300, { name: 'فانيليا' }), option('caramel', 300, { name: 'كراميل' }), option('nuts', 400, { name: 'بندق' }), option('gone', 0, { name: 'مانجا', available: false })],
  { name: 'الصوص' },
);
const cappuccino = product('cap', [variant('c', 4000)], { name: 'كابتشينو', modifier_group_ids: ['milk'] });
const latte = product('latte', [variant('s', 3000, { name: 'صغير' }), variant('m', 4000, { name: 'وسط' }), variant('l', 5000, { name: 'كبير' })], {
  name: 'لاتيه',
  modifier_group_ids: ['sugar', 'syrups'],
});
const menu: CatalogDto = catalog([cappuccino, latte], [milk, sugar, syrups]);

function open(target: ProductDto, props: Partial<ProductOptionsDialogProps> = {}) {
  const onConfirm = vi.fn<(line: CartLineInput) => void>();
  render(<ProductOptionsDialog product={target} catalog={menu} onConfirm={onConfirm} onClose={() => undefined} {...props} />);
  return onConfirm;
}

const choice = (name: RegExp) => screen.queryByRole('radio', { name }) ?? screen.getByRole('checkbox', { name });
const pointer = (name: RegExp) => fireEvent.click(choice(name), { detail: 1 });
const keyboard = (name: RegExp) => fireEvent.click(choice(name), { detail: 0 });
const addButton = () => screen.getByRole('button', { name: /أضف للطلب|حدّث الصنف/ }) as HTMLButtonElement;

describe('options sheet', () => {
  it('adds on the pointer tap that completes a one-pick product, and only selects from the keyboard', () => {
    const onConfirm = open(cappuccino);
    keyboard(/شوفان/);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.getByRole('radio', { name: /شوفان/ }).getAttribute('aria-checked')).toBe('true');
    pointer(/كامل/);
    pointer(/شوفان/);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onConfirm.mock.calls[0]![0]).toMatchObject({ variantId: 'c', optionIds: ['full'], unitTotalMinor: 4000, note: null, quantity: 1 });
  });

  it.each<[string, Partial<ProductOptionsDialogProps>, () => void]>([
    ['after the note field was opened', {}, () => fireEvent.click(screen.getByRole('button', { name: 'ملاحظة' }))],
    ['for a product whose tile has size buttons', { allowAutoAdd: false }, () => undefined],
    ['while editing a line', { initial: { variantId: 'c', optionIds: ['full'], note: null, quantity: 2 } }, () => undefined],
  ])('never adds on its own %s', (_, props, before) => {
    const onConfirm = open(cappuccino, props);
    before();
    pointer(/شوفان/);
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.click(addButton());
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('chooses no size for the cashier, marks the last one sold and names what is missing', () => {
    const onConfirm = open(latte, { lastVariantId: 'm' });
    expect(screen.getAllByRole('radio', { checked: true }).map((r) => r.textContent)).toEqual(['بدون']);
    expect(screen.getByRole('radio', { name: /وسط/ }).textContent).toContain('آخر مرة');
    expect(screen.getByText('ناقص: اختار الحجم').getAttribute('role')).toBe('status');
    expect(addButton().disabled).toBe(true);
    pointer(/وسط/);
    expect(screen.getByRole('radio', { name: /وسط/ }).textContent).not.toContain('آخر مرة');
    expect(onConfirm).not.toHaveBeenCalled();
    expect(addButton().textContent).toContain('40 ج.م');
  });

  it('stops a full multi-pick group and shows an unavailable option struck and disabled', () => {
    open(latte);
    pointer(/فانيليا/);
    pointer(/كراميل/);
    const nuts = screen.getByRole('checkbox', { name: /بندق/ }) as HTMLButtonElement;
    expect(nuts.disabled).toBe(true);
    expect(screen.getByText('الصوص').parentElement!.textContent).toContain('2/2');
    const gone = screen.getByRole('checkbox', { name: /مانجا/ }) as HTMLButtonElement;
    expect([gone.disabled, gone.className]).toEqual([true, 'option-chip is-out']);
    pointer(/فانيليا/);
    expect(nuts.disabled).toBe(false);
  });

  it('edits a line with its size, options, note and quantity, and hands back the lower quantity', () => {
    const onConfirm = open(latte, { initial: { variantId: 'l', optionIds: ['caramel'], note: 'حار', quantity: 3 } });
    expect((screen.getByLabelText('ملاحظة على الصنف') as HTMLInputElement).value).toBe('حار');
    fireEvent.click(screen.getByRole('button', { name: 'قلل الكمية' }));
    fireEvent.click(addButton());
    expect(onConfirm.mock.calls[0]![0]).toMatchObject({ variantId: 'l', optionIds: ['caramel'], note: 'حار', quantity: 2, unitTotalMinor: 5300 });
  });

  it('refuses a note with hidden formatting characters as it is typed, and sends a normalised one', () => {
    const onConfirm = open(latte);
    pointer(/صغير/);
    fireEvent.click(screen.getByRole('button', { name: 'ملاحظة' }));
    const field = screen.getByLabelText('ملاحظة على الصنف');
    fireEvent.change(field, { target: { value: 'من غير \u202Eتلج' } });
    expect(screen.getByText(NOTE_REFUSED_MESSAGE)).toBeTruthy();
    expect(addButton().disabled).toBe(true);
    fireEvent.submit(field.closest('form')!);
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '  من   غير تلج ' } });
    fireEvent.submit(field.closest('form')!);
    expect(onConfirm.mock.calls[0]![0].note).toBe('من غير تلج');
  });
});
