import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ReceiptDto } from '@morvat/domain/contracts/payments';
import { claimAutoPrint } from '../../../platform/browser-auto-print.ts';
import { setPlatform, type ReceiptPrinting } from '../../../platform/platform.ts';
import { FakePosBackEnd } from '../testdata/fake-pos-backend.ts';
import { ReceiptBar, type ReceiptBarProps } from './ReceiptBar.tsx';

let back: FakePosBackEnd;
let printing: ReceiptPrinting & { printReceipt: ReturnType<typeof vi.fn> };

function usePrinting(overrides: Partial<ReceiptPrinting> = {}) {
  printing = {
    printReceipt: vi.fn(() => 'dispatched' as const),
    claimAutoPrint,
    ownsAutoPrint: false,
    ownsPrintLog: false,
    ...overrides,
  } as typeof printing;
  setPlatform(back.platform({ printing }));
}

beforeEach(() => {
  localStorage.clear();
  back = new FakePosBackEnd();
  usePrinting();
});
afterEach(() => {
  cleanup();
  setPlatform(null);
});

const receipt = (id = 'r1', total: unknown = 7550): ReceiptDto => ({
  id,
  branch_id: 'b',
  settlement_id: 's',
  receipt_number: 7,
  business_date: '2026-07-01',
  content: { total_minor: total, payments: [] },
  issued_at: '2026-07-01T10:00:00Z',
});

function bar(props: Partial<ReceiptBarProps> = {}) {
  const handlers = { onCopiesChange: vi.fn(), onRetry: vi.fn(), onDismiss: vi.fn() };
  const all: ReceiptBarProps = {
    receipt: receipt(),
    source: 'sale',
    lookup: null,
    orders: [],
    branchName: 'فرع',
    receiptFooter: '',
    deviceId: 'd1',
    prefs: { autoPrint: false, copies: 1 },
    ...handlers,
    ...props,
  };
  const view = render(<ReceiptBar {...all} />);
  return { ...view, ...handlers, props: all, text: () => document.querySelector('.receipt-bar__text')?.textContent };
}

const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const attempts = () => back.requests.filter((r) => r.path.endsWith('/print-attempts')).map((r) => r.body!['outcome']);

describe('ReceiptBar', () => {
  it('shows the lookup instead of any receipt: loading, then failed with retry and close', () => {
    const loading = bar({ lookup: { key: 's', status: 'loading' } });
    expect(loading.text()).toBe('بنجهّز الإيصال…');
    cleanup();
    const failed = bar({ lookup: { key: 's', status: 'failed' } });
    expect(document.querySelector('.receipt-bar')?.classList.contains('is-failed')).toBe(true);
    expect(failed.text()).toBe('الإيصال مافتحشالدفع متسجل. ده بس الإيصال.');
    fireEvent.click(screen.getByText('افتح الإيصال تاني'));
    fireEvent.click(screen.getByLabelText('اقفل'));
    expect(failed.onRetry).toHaveBeenCalledTimes(1);
    expect(failed.onDismiss).toHaveBeenCalledTimes(1);
  });

  it('shows a sale with its lead, number and total, or a dash for an unreadable total', () => {
    bar();
    expect(screen.getByText('اتسجل الدفع ·', { exact: false }).className).toBe('receipt-bar__lead');
    expect(bar({ receipt: receipt('r2', 12.5), source: 'reprint' }).container.textContent).toContain('إيصال #7—');
  });

  it.each([
    [1, 2],
    [3, 1],
  ])('the copies button at %i offers %i', (copies, next) => {
    const b = bar({ prefs: { autoPrint: false, copies } });
    const button = screen.getByLabelText(`عدد النسخ ${copies}، دوس عشان تخليها ${next}`);
    expect(button.textContent).toBe(`نسخ ×${copies}`);
    fireEvent.click(button);
    expect(b.onCopiesChange).toHaveBeenCalledWith(next);
  });

  it('in a browser prints a sale once by itself with the current copies, logs it, and not again after a reload', async () => {
    const first = bar({ prefs: { autoPrint: true, copies: 2 } });
    expect(printing.printReceipt).not.toHaveBeenCalled();
    await flush();
    expect(printing.printReceipt).toHaveBeenCalledTimes(1);
    expect(printing.printReceipt.mock.calls[0]![0]).toMatchObject({ copies: 2, source: 'sale', deviceId: 'd1' });
    expect(first.text()).toContain('اتبعت للطابعة');
    expect(attempts()).toEqual(['printed']);
    first.unmount();
    bar({ prefs: { autoPrint: true, copies: 2 } });
    await flush();
    expect(printing.printReceipt).toHaveBeenCalledTimes(1);
  });

  it('never prints a reprint by itself, nor a receipt when automatic printing is off, nor after the bar went away', async () => {
    bar({ source: 'reprint', prefs: { autoPrint: true, copies: 1 } });
    bar({ receipt: receipt('r2'), prefs: { autoPrint: false, copies: 1 } });
    const gone = bar({ receipt: receipt('r3'), prefs: { autoPrint: true, copies: 1 } });
    gone.unmount();
    await flush();
    expect(printing.printReceipt).not.toHaveBeenCalled();
    expect(claimAutoPrint('r3')).toBe(true);
  });

  it('"ماطلعش؟" logs a failed attempt in a browser and makes printing again the main action', async () => {
    const b = bar();
    fireEvent.click(screen.getByText('اطبع'));
    fireEvent.click(screen.getByText('ماطلعش؟'));
    expect(b.text()).toContain('اتسجّل إنه ماطبعش');
    expect(screen.getByText('اطبع تاني').closest('button')?.classList.contains('primary')).toBe(true);
    await flush();
    expect(attempts()).toEqual(['printed', 'failed']);
  });

  it('on a platform that owns printing: no print by itself, a rejected print is failed, "ماطلعش؟" goes to the platform', async () => {
    const reportNotPrinted = vi.fn();
    usePrinting({
      ownsAutoPrint: true,
      ownsPrintLog: true,
      claimAutoPrint: () => false,
      reportNotPrinted,
      printReceipt: vi.fn().mockRejectedValueOnce(new Error('spooler')).mockResolvedValue('dispatched'),
    });
    const b = bar({ prefs: { autoPrint: true, copies: 1 } });
    await flush();
    expect(printing.printReceipt).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('اطبع'));
    await flush();
    expect(b.text()).toContain('اتسجّل إنه ماطبعش');
    fireEvent.click(screen.getByText('اطبع تاني'));
    await flush();
    fireEvent.click(screen.getByText('ماطلعش؟'));
    expect(reportNotPrinted).toHaveBeenCalledWith('r1');
    expect(attempts()).toEqual([]);
  });

  it('says a failed print may have come out when the platform cannot rule it out', async () => {
    const mayHavePrinted = vi.fn((id: string) => id === 'r1');
    usePrinting({ ownsAutoPrint: true, ownsPrintLog: true, printReceipt: vi.fn(async () => 'failed' as const), mayHavePrinted });
    const b = bar();
    fireEvent.click(screen.getByText('اطبع'));
    await flush();
    expect(b.text()).toContain('ماتأكدناش إن الإيصال اتطبع. بص على الطابعة قبل ما تطبعه تاني.');
    expect(b.text()).not.toContain('اتسجّل إنه ماطبعش');
    expect(mayHavePrinted).toHaveBeenCalledWith('r1');
    mayHavePrinted.mockReturnValue(false);
    fireEvent.click(screen.getByText('اطبع تاني'));
    await flush();
    expect(b.text()).toContain('اتسجّل إنه ماطبعش');
  });

  it('stays up when the slip cannot be drawn', () => {
    const orders = [{ order_number: 1, lines: [{ id: 'l', status: 'active', quantity: 1, product_name: 'x', variant_name: '', modifiers: [], note: null, line_total_minor: 1.5 }] }];
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bar({ orders: orders as unknown as OrderDto[] });
    expect(screen.getByText('اطبع')).toBeTruthy();
    expect(document.querySelector('.receipt-print')).toBeNull();
  });
});
