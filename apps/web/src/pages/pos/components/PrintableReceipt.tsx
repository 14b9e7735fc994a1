// The receipt slip: one layout for the POS page's own print, the shell's print window and the
// raster frame. Amounts come from the back end's receipt, item lines from the paid checks the POS
// holds. It is placed straight under the document body (a portal), so that the print rules can
// hide every other child of the body; hidden on screen and from assistive technology.
//
// It does not catch an amount `money` refuses: the print window fails such a job. A screen that
// shows it keeps that failure to itself (ReceiptBar wraps it).

import { Fragment, useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cairoOffsetMs } from '@morvat/domain/business-date';
import { money } from '../../../lib/money-display.ts';

export const METHOD_LABELS: Readonly<Record<string, string>> = { cash: 'كاش', card_external: 'كارت' };
const OTHER_METHOD = 'دفع';
const DEFAULT_FOOTER = 'شكراً لزيارتكم';
/** Marks the body while a slip is under it: the print rules hide the rest by it (the engine has no :has()). */
export const BODY_PRINT_CLASS = 'has-receipt-print';

/** What the slip reads of the records; everything else is ignored. */
export interface SlipReceipt {
  receipt_number: number;
  issued_at: string;
  business_date: string;
  content: Record<string, unknown>;
}

export interface SlipLine {
  id: string;
  status: string;
  quantity: number;
  product_name: string;
  variant_name: string;
  modifiers: ReadonlyArray<{ option_name: string }>;
  note: string | null;
  line_total_minor: number;
}

export interface SlipOrder {
  order_number: number | null;
  lines: readonly SlipLine[];
}

export interface PrintableReceiptProps {
  receipt: SlipReceipt;
  branchName: string;
  footer?: string;
  orders: readonly SlipOrder[];
  copies?: number;
}

const isMinor = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value);
const amountText = (value: unknown) => (isMinor(value) ? money(value) : '—');

const slipTime = new Intl.DateTimeFormat('ar-EG', { dateStyle: 'short', timeStyle: 'short', timeZone: 'UTC' });

/**
 * The issue time in the branch's zone (Cairo), by the same summer-time rule as the business date:
 * the embedded engine's zone data would print summer receipts an hour early. The business date
 * when the time cannot be read.
 */
export function issuedText(receipt: Pick<SlipReceipt, 'issued_at' | 'business_date'>): string {
  const at = Date.parse(receipt.issued_at);
  if (!Number.isFinite(at)) return receipt.business_date;
  return slipTime.format(new Date(at + cairoOffsetMs(at)));
}

function Slip({ receipt, branchName, footer, orders }: Omit<PrintableReceiptProps, 'copies'>) {
  const total = receipt.content['total_minor'];
  const payments: unknown[] = Array.isArray(receipt.content['payments']) ? receipt.content['payments'] : [];
  const lines = orders.flatMap((order) => order.lines.filter((line) => line.status === 'active'));
  const refs = orders.map((order) => `#${order.order_number ?? '—'}`).join(' ، ');
  return (
    <>
      <header>
        <strong className="receipt-print__brand">{branchName}</strong>
        <span>
          إيصال رقم <bdi>{receipt.receipt_number}</bdi>
        </span>
        <span>
          <bdi>{issuedText(receipt)}</bdi>
        </span>
        {orders.length > 0 ? (
          <span>
            {orders.length === 1 ? 'طلب' : 'طلبات'} <bdi>{refs}</bdi>
          </span>
        ) : null}
      </header>
      {lines.length > 0 ? (
        <table>
          <tbody>
            {lines.map((line) => (
              <tr key={line.id}>
                <td>
                  <bdi>{`${line.quantity}×`}</bdi> {line.product_name}
                  {line.variant_name ? ` (${line.variant_name})` : ''}
                  {line.modifiers.length > 0 ? <small>{line.modifiers.map((m) => m.option_name).join('، ')}</small> : null}
                  {line.note ? <small>ملاحظة: {line.note}</small> : null}
                </td>
                <td className="receipt-print__amount">{money(line.line_total_minor)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
      <dl>
        <div className="receipt-print__total">
          <dt>الإجمالي</dt>
          {/* An unreadable total prints as unknown, never as 0. */}
          <dd>{amountText(total)}</dd>
        </div>
        {payments.map((payment, i) => {
          const p = (typeof payment === 'object' && payment !== null ? payment : {}) as Record<string, unknown>;
          const method = String(p['method']);
          // Own members only: a method named like an object's built-ins ("constructor") is just another method.
          const label = Object.hasOwn(METHOD_LABELS, method) ? METHOD_LABELS[method]! : OTHER_METHOD;
          const tendered = p['tendered_minor'];
          const change = p['change_minor'];
          const rows: ReactNode[] = [
            <div key="amount">
              <dt>{label}</dt>
              <dd>{amountText(p['amount_minor'])}</dd>
            </div>,
          ];
          if (isMinor(tendered) && isMinor(change) && change > 0) {
            rows.push(
              <div key="tendered">
                <dt>المدفوع</dt>
                <dd>{money(tendered)}</dd>
              </div>,
              <div key="change">
                <dt>الباقي</dt>
                <dd>{money(change)}</dd>
              </div>,
            );
          }
          return <Fragment key={i}>{rows}</Fragment>;
        })}
      </dl>
      <footer>{footer?.trim() || DEFAULT_FOOTER}</footer>
    </>
  );
}

export function PrintableReceipt({ copies = 1, ...slip }: PrintableReceiptProps) {
  useEffect(() => {
    document.body.classList.add(BODY_PRINT_CLASS);
    return () => {
      if (!document.body.querySelector(':scope > .receipt-print')) document.body.classList.remove(BODY_PRINT_CLASS);
    };
  }, []);
  const count = Math.max(1, Number.isFinite(copies) ? Math.trunc(copies) : 1);
  return createPortal(
    <div className="receipt-print" dir="rtl" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <section className="receipt-copy" key={i}>
          <Slip {...slip} />
        </section>
      ))}
    </div>,
    document.body,
  );
}
