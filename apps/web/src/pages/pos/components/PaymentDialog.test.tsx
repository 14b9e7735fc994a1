import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { PaymentDialog, TENDER_FIELD_ERROR, type PaymentDialogProps } from './PaymentDialog.tsx';

afterEach(cleanup);

const order = (total: number, number: number | null = 12) => ({ id: `o-${total}-${number}`, total_minor: total, order_number: number, client_reference: null }) as OrderDto;

function sheet(props: Partial<PaymentDialogProps> = {}) {
  const onSubmit = vi.fn();
  render(<PaymentDialog orders={[order(7550)]} online busy={false} onSubmit={onSubmit} onClose={() => undefined} {...props} />);
  const cash = () => screen.queryByLabelText('المبلغ المستلم (ج.م)') as HTMLInputElement | null;
  const payButton = () => document.querySelector('.collect-action') as HTMLButtonElement;
  const change = () => document.querySelector('.change-box') as HTMLElement;
  const type = (text: string) => fireEvent.change(cash()!, { target: { value: text } });
  return { onSubmit, cash, payButton, change, type };
}

describe('PaymentDialog', () => {
  it('opens on the exact amount with nothing to give back; empty, it is short by the whole amount and cannot pay', () => {
    const s = sheet();
    expect(s.cash()!.value).toBe('75.50');
    expect(document.activeElement).toBe(s.cash());
    expect(s.change().textContent).toBe('الباقي للعميل0 ج.م');
    expect(s.change().className).toBe('change-box');
    expect(document.querySelector('.due-hero')?.textContent).toBe('المطلوب · طلب #1275.50 ج.م');
    s.type('');
    expect(s.change().textContent).toBe('لسه ناقص75.50 ج.م');
    expect(s.change().classList.contains('is-short')).toBe(true);
    expect(s.payButton().disabled).toBe(true);
  });

  it.each([
    ['٧٥٫٥', 'الباقي للعميل0 ج.م', false, null],
    ['100', 'الباقي للعميل24.50 ج.م', false, null],
    ['50', 'لسه ناقص25.50 ج.م', true, null],
    ['1,500', 'الباقي للعميل—', true, TENDER_FIELD_ERROR],
  ])('reads %j', (typed, changeText, disabled, fieldError) => {
    const s = sheet();
    s.type(typed);
    expect(s.change().textContent).toBe(changeText);
    expect(s.payButton().disabled).toBe(disabled);
    expect(document.querySelector('.field-error')?.textContent ?? null).toBe(fieldError);
  });

  it('offers the quick amounts above the amount due and puts one into the field', () => {
    sheet({ orders: [order(10000)] });
    const quick = [...document.querySelectorAll('.quick-cash button')].map((b) => b.textContent);
    expect(quick).toEqual(['200 ج.م']);
    fireEvent.click(screen.getByText('200 ج.م'));
    expect((screen.getByLabelText('المبلغ المستلم (ج.م)') as HTMLInputElement).value).toBe('200.00');
    fireEvent.click(screen.getByText('المبلغ بالضبط'));
    expect((screen.getByLabelText('المبلغ المستلم (ج.م)') as HTMLInputElement).value).toBe('100.00');
  });

  it('hands over the text as typed on the button and on Enter, and not while busy', () => {
    const s = sheet();
    s.type(' 100 ');
    fireEvent.click(s.payButton());
    fireEvent.submit(s.cash()!.form!);
    expect(s.onSubmit.mock.calls).toEqual([
      [{ method: 'cash', tenderedEgp: ' 100 ', cardRef: '' }],
      [{ method: 'cash', tenderedEgp: ' 100 ', cardRef: '' }],
    ]);
    cleanup();
    const busy = sheet({ busy: true });
    fireEvent.submit(busy.cash()!.form!);
    expect(busy.onSubmit).not.toHaveBeenCalled();
    expect(busy.payButton().getAttribute('aria-busy')).toBe('true');
  });

  it('takes a card with an optional reference; the unclear box holds the pay button', () => {
    const s = sheet();
    fireEvent.click(screen.getByText('كارت من جهاز البنك'));
    const ref = screen.getByLabelText(/رقم مرجع جهاز الكارت/) as HTMLInputElement;
    expect(document.activeElement).toBe(ref);
    const unclear = screen.getByLabelText(/النتيجة مش واضحة/) as HTMLInputElement;
    fireEvent.click(unclear);
    expect(s.payButton().disabled).toBe(true);
    fireEvent.click(unclear);
    expect(s.payButton().disabled).toBe(false);
    fireEvent.change(ref, { target: { value: '4411' } });
    fireEvent.click(s.payButton());
    expect(s.onSubmit).toHaveBeenCalledWith({ method: 'card_external', tenderedEgp: '75.50', cardRef: '4411' });
  });

  it('offline disables the card with a warning, but keeps a card chosen before', () => {
    const onSubmit = vi.fn();
    const props = { orders: [order(7550)], busy: false, onSubmit, onClose: () => undefined };
    const { rerender } = render(<PaymentDialog {...props} online />);
    fireEvent.click(screen.getByText('كارت من جهاز البنك'));
    rerender(<PaymentDialog {...props} online={false} />);
    expect((screen.getByText('كارت من جهاز البنك') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('من غير نت، التحصيل بالكاش بس.')).toBeTruthy();
    expect(screen.getByText('كارت من جهاز البنك').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(document.querySelector('.collect-action')!);
    expect(onSubmit).toHaveBeenCalledWith({ method: 'card_external', tenderedEgp: '75.50', cardRef: '' });
  });

  it('heads several checks with the scope label and their count, and shows the error inside', () => {
    sheet({ orders: [order(3000, 1), order(4550, 2)], scopeLabel: 'ترابيزة 4', errorText: 'حصلت مشكلة' });
    expect(document.querySelector('.due-hero')?.textContent).toBe('المطلوب · ترابيزة 4 · 2 طلبات75.50 ج.م');
    expect(screen.getByRole('alert').textContent).toBe('حصلت مشكلة');
  });
});
