import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import { openShift } from '../testdata/fake-pos-backend.ts';
import { OperationsView, type OperationsViewProps } from './OperationsView.tsx';

afterEach(cleanup);

function view(props: Partial<OperationsViewProps> = {}) {
  const handlers = {
    onBackToCashier: vi.fn(),
    onOpenShift: vi.fn(async () => true),
    onCashMovement: vi.fn(async () => true),
    onCloseShift: vi.fn(async () => false),
  };
  render(
    <MemoryRouter>
      <OperationsView branchRef="k7m2p9q4rx" deviceId="d1" activeShift={null} pendingOutboxCount={0} busy={false} {...handlers} {...props} />
    </MemoryRouter>,
  );
  const input = (label: string | RegExp) => screen.getByLabelText(label) as HTMLInputElement;
  return { ...handlers, input };
}

const shift = (): ShiftDto => ({
  ...openShift(),
  summary: { opening_float_minor: 50000, cash_sales_minor: 125050, cash_refunds_minor: 0, pay_in_minor: 17500, pay_out_minor: 2000, expected_minor: 190550 },
});

describe('OperationsView', () => {
  it('without a shift shows only the open form, holding 500, and hands the typed float on', async () => {
    const v = view();
    expect(v.input('عهدة الدرج الافتتاحية (ج.م)').value).toBe('500');
    expect(screen.queryByText('قفل الوردية')).toBeNull();
    fireEvent.change(v.input('عهدة الدرج الافتتاحية (ج.م)'), { target: { value: '' } });
    await act(async () => fireEvent.click(screen.getByText('افتح الوردية')));
    expect(v.onOpenShift).toHaveBeenCalledWith('');
    expect(screen.getByText('لوحة المالك').getAttribute('href')).toBe('/branches/k7m2p9q4rx');
  });

  it("with a shift shows its figures, the moves as signed runs, and the expected cash", () => {
    view({ activeShift: shift() });
    const values = [...document.querySelectorAll('.kpi > .kpi__value')].map((v) => v.textContent);
    expect(values).toEqual(['500 ج.م', '1,250.50 ج.م', '1,905.50 ج.م']);
    const moves = [...document.querySelectorAll('.kpi-moves dd > bdi')].map((b) => b.textContent);
    expect(moves).toEqual(['+175 ج.م', '−20 ج.م']);
    expect(document.querySelector('.kpi-grid > :last-child')?.classList.contains('kpi-hero')).toBe(true);
  });

  it('empties the movement form once recorded, keeping the kind', async () => {
    const v = view({ activeShift: shift() });
    fireEvent.click(screen.getByText('سحب من الدرج'));
    fireEvent.change(v.input('المبلغ (ج.م)'), { target: { value: '20' } });
    fireEvent.change(v.input('السبب (مطلوب)'), { target: { value: 'فكة' } });
    await act(async () => fireEvent.click(screen.getByText('سجّل الحركة')));
    expect(v.onCashMovement).toHaveBeenCalledWith({ kind: 'pay_out', amountEgp: '20', reason: 'فكة' });
    expect(v.input('المبلغ (ج.م)').value).toBe('');
    expect(screen.getByText('سحب من الدرج').getAttribute('aria-pressed')).toBe('true');
  });

  it('asks for the acknowledgement only while something is pending, and a failed close keeps what was typed', async () => {
    const v = view({ activeShift: shift(), pendingOutboxCount: 2, errorText: 'مينفعش' });
    expect(screen.getByRole('alert').textContent).toBe('مينفعش');
    fireEvent.change(v.input('المبلغ المعدود في الدرج (ج.م)'), { target: { value: '1900' } });
    fireEvent.change(v.input('سبب الفرق (مطلوب لو فيه فرق)'), { target: { value: 'فكة ناقصة' } });
    fireEvent.click(screen.getByLabelText(/أنا عارف/));
    await act(async () => fireEvent.click(screen.getByText('اقفل الوردية')));
    expect(v.onCloseShift).toHaveBeenCalledWith({ countedEgp: '1900', varianceReason: 'فكة ناقصة', ackPendingSync: true });
    expect(v.input('المبلغ المعدود في الدرج (ج.م)').value).toBe('1900');
    cleanup();
    view({ activeShift: shift(), pendingOutboxCount: 0 });
    expect(screen.queryByLabelText(/أنا عارف/)).toBeNull();
  });
});
