import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { BODY_PRINT_CLASS, PrintableReceipt, issuedText, type SlipLine, type SlipOrder, type SlipReceipt } from './PrintableReceipt.tsx';

afterEach(cleanup);

const receipt = (content: Record<string, unknown>, issued = '2026-07-01T10:00:00.000Z'): SlipReceipt => ({
  receipt_number: 42,
  issued_at: issued,
  business_date: '2026-07-01',
  content,
});
const lineOf = (id: string, extra: Partial<SlipLine> = {}): SlipLine => ({
  id,
  status: 'active',
  quantity: 2,
  product_name: 'لاتيه',
  variant_name: 'كبير',
  modifiers: [{ option_name: 'حليب شوفان' }, { option_name: 'سكر زيادة' }],
  note: 'سخن',
  line_total_minor: 7550,
  ...extra,
});
const orderOf = (number: number | null, lines: SlipLine[] = []): SlipOrder => ({ order_number: number, lines });

function slip(props: Partial<Parameters<typeof PrintableReceipt>[0]> = {}) {
  render(
    <PrintableReceipt
      receipt={receipt({ total_minor: 150000, payments: [] })}
      branchName="فرع الزمالك"
      orders={[]}
      {...props}
    />,
  );
  const root = document.body.querySelector(':scope > .receipt-print') as HTMLElement;
  const copy = root.querySelector('.receipt-copy') as HTMLElement;
  const pairs = [...copy.querySelectorAll('dl > div')].map((d) => [d.querySelector('dt')?.textContent, d.querySelector('dd')?.textContent]);
  return { root, copy, text: copy.textContent ?? '', pairs };
}

describe('PrintableReceipt', () => {
  it('sits right under the body, right to left and hidden from assistive technology, and marks the body while it does', () => {
    const { root } = slip();
    expect(root.parentElement).toBe(document.body);
    expect(root.getAttribute('dir')).toBe('rtl');
    expect(root.getAttribute('aria-hidden')).toBe('true');
    expect(document.body.classList.contains(BODY_PRINT_CLASS)).toBe(true);
    cleanup();
    expect(document.body.querySelector('.receipt-print')).toBeNull();
    expect(document.body.classList.contains(BODY_PRINT_CLASS)).toBe(false);
  });

  it('prints the header, one row per active line with size, options and note, and the amounts', () => {
    const { copy, pairs } = slip({
      orders: [orderOf(12, [lineOf('l1'), lineOf('l2', { status: 'cancelled' })]), orderOf(13, [lineOf('l3', { modifiers: [], note: null, variant_name: '' })])],
      receipt: receipt({ total_minor: 15100, payments: [{ method: 'cash', amount_minor: 15100, tendered_minor: 20000, change_minor: 4900 }] }),
    });
    const header = copy.querySelector('header')!;
    expect(header.querySelector('.receipt-print__brand')?.textContent).toBe('فرع الزمالك');
    expect(header.textContent).toContain('إيصال رقم 42');
    expect(header.textContent).toContain('طلبات #12 ، #13');
    const rows = [...copy.querySelectorAll('tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toEqual([
      ['2× لاتيه (كبير)حليب شوفان، سكر زيادةملاحظة: سخن', '75.50 ج.م'],
      ['2× لاتيه', '75.50 ج.م'],
    ]);
    expect(pairs).toEqual([
      ['الإجمالي', '151 ج.م'],
      ['كاش', '151 ج.م'],
      ['المدفوع', '200 ج.م'],
      ['الباقي', '49 ج.م'],
    ]);
    expect(copy.querySelector('footer')?.textContent).toBe('شكراً لزيارتكم');
  });

  it.each([
    ['no total', { payments: [] }, [['الإجمالي', '—']]],
    ['a total of 12.5', { total_minor: 12.5 }, [['الإجمالي', '—']]],
    ['payments that are no list', { total_minor: 150000, payments: { method: 'cash' } }, [['الإجمالي', '1,500 ج.م']]],
    [
      'no change and another method',
      { total_minor: 100, payments: [{ method: 'cash', amount_minor: 100, tendered_minor: 100, change_minor: 0 }, { method: 'wallet', amount_minor: 'x' }] },
      [['الإجمالي', '1 ج.م'], ['كاش', '1 ج.م'], ['دفع', '—']],
    ],
    ['a method named like a built-in', { total_minor: 100, payments: [{ method: 'constructor', amount_minor: 100 }] }, [['الإجمالي', '1 ج.م'], ['دفع', '1 ج.م']]],
  ])('reads %s', (_, content, pairs) => {
    expect(slip({ receipt: receipt(content) }).pairs).toEqual(pairs);
  });

  it('without orders has no order line and no table; with only cancelled lines the order line but no table', () => {
    expect(slip().copy.querySelector('header')?.textContent).not.toContain('طلب');
    cleanup();
    const { copy } = slip({ orders: [orderOf(null, [lineOf('l1', { status: 'cancelled' })])] });
    expect(copy.querySelector('header')?.textContent).toContain('طلب #—');
    expect(copy.querySelector('table')).toBeNull();
  });

  it.each([
    [0, 1],
    [3, 3],
  ])('prints %i copies as %i identical sections', (copies, sections) => {
    const { root } = slip({ copies });
    const all = [...root.querySelectorAll('.receipt-copy')];
    expect(all).toHaveLength(sections);
    expect(new Set(all.map((s) => s.innerHTML)).size).toBe(1);
  });

  it('ends with the trimmed footer, or the thank-you line for blanks', () => {
    expect(slip({ footer: '  نورتونا  ' }).copy.querySelector('footer')?.textContent).toBe('نورتونا');
    cleanup();
    expect(slip({ footer: '   ' }).copy.querySelector('footer')?.textContent).toBe('شكراً لزيارتكم');
  });

  it('refuses to draw a line total that is not a whole number of piastres', () => {
    expect(() => slip({ orders: [orderOf(1, [lineOf('l1', { line_total_minor: 12.5 })])] })).toThrow();
  });

  it('writes the issue time in Cairo, summer time included, or the business date when unreadable', () => {
    const cairo = new Intl.DateTimeFormat('ar-EG', { dateStyle: 'short', timeStyle: 'short', timeZone: 'Africa/Cairo' });
    for (const at of ['2026-07-01T21:30:00Z', '2026-01-15T22:10:00Z']) {
      expect(issuedText({ issued_at: at, business_date: 'x' })).toBe(cairo.format(new Date(at)));
    }
    expect(issuedText({ issued_at: 'soon', business_date: '2026-07-01' })).toBe('2026-07-01');
  });
});
