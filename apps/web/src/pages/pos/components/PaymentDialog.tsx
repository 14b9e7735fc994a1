// The payment sheet: the amount due of one check or of several together, cash or card, the cash
// check behind it and quick amounts. It only gathers the cashier's input; recording the payment is
// `handleSettleOrder`. It keeps its own inputs, so typing redraws the sheet alone; it is mounted
// afresh for each set of orders, so nothing carries over from one payment to the next.

import { useEffect, useId, useMemo, useRef, useState, type FormEvent } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { addMinor, formatMajorInput } from '@morvat/domain/money';
import { Button } from '../../../components/Button.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { Field } from '../../../components/Field.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { money } from '../../../lib/money-display.ts';
import type { SettleInput } from '../hooks/useOrderCommands.ts';
import { orderRef } from '../pos-shared.ts';
import { evaluateTendered, quickCashAmounts } from '../tender.ts';

export interface PaymentDialogProps {
  /** One check, or every open check of a table for one combined payment. */
  orders: readonly OrderDto[];
  /** Heading context, such as a table's label. */
  scopeLabel?: string | null;
  online: boolean;
  busy: boolean;
  errorText?: string | null;
  onSubmit(input: SettleInput): void;
  onClose(): void;
}

export const TENDER_FIELD_ERROR = 'اكتب مبلغ صحيح بالأرقام (مثلاً 75 أو 75.50).';

/** The sum due, or null when the checks' totals cannot be added (the sheet then cannot be paid). */
function dueOf(orders: readonly OrderDto[]): number | null {
  try {
    return addMinor(...orders.map((o) => o.total_minor));
  } catch {
    return null;
  }
}

function dueLabel(orders: readonly OrderDto[], scopeLabel: string | null | undefined): string {
  if (orders.length === 1) return `المطلوب · طلب ${orderRef(orders[0]!)}`;
  return `المطلوب · ${scopeLabel ? `${scopeLabel} · ` : ''}${orders.length} طلبات`;
}

export function PaymentDialog({ orders, scopeLabel, online, busy, errorText, onSubmit, onClose }: PaymentDialogProps) {
  const due = useMemo(() => dueOf(orders), [orders]);
  const [method, setMethod] = useState<SettleInput['method']>('cash');
  const [tendered, setTendered] = useState(() => (due === null || due < 0 ? '' : formatMajorInput(due)));
  const [cardRef, setCardRef] = useState('');
  const [unclear, setUnclear] = useState(false);
  const cardFieldId = useId();
  const focusCard = useRef(false);

  const check = useMemo(() => evaluateTendered(tendered, due ?? 0), [tendered, due]);
  const quick = useMemo(() => (due === null ? [] : quickCashAmounts(due)), [due]);
  const canSubmit = due !== null && (method === 'cash' ? check.canPay : !unclear);

  useEffect(() => {
    if (method !== 'card_external' || !focusCard.current) return;
    focusCard.current = false;
    document.getElementById(cardFieldId)?.focus();
  }, [method, cardFieldId]);

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSubmit || busy) return;
    onSubmit({ method, tenderedEgp: tendered, cardRef });
  };

  const dueText = due === null ? '—' : money(due);
  const short = check.status === 'empty' || check.status === 'short';
  const changeText =
    check.status === 'empty'
      ? dueText
      : check.status === 'short'
        ? money(check.missingMinor)
        : check.status === 'ok'
          ? money(check.changeMinor)
          : '—';

  return (
    <Dialog open onClose={onClose} title="تحصيل الحساب">
      <form className="pos-dialog payment-sheet stack" onSubmit={submit} noValidate>
        {errorText ? <Notice tone="error">{errorText}</Notice> : null}
        <div className="due-hero">
          <span>{dueLabel(orders, scopeLabel)}</span>
          <strong className="amount">{dueText}</strong>
        </div>
        <div className="choice two" role="group" aria-label="طريقة الدفع">
          <button type="button" className="btn" aria-pressed={method === 'cash'} onClick={() => setMethod('cash')}>
            <Icon name="cash" />
            كاش
          </button>
          <button
            type="button"
            className="btn"
            aria-pressed={method === 'card_external'}
            disabled={!online}
            onClick={() => {
              focusCard.current = true;
              setMethod('card_external');
            }}
          >
            <Icon name="card" />
            كارت من جهاز البنك
          </button>
        </div>
        {!online ? <Notice tone="warning">من غير نت، التحصيل بالكاش بس.</Notice> : null}
        <div className="pay-body">
          {method === 'cash' ? (
            <>
              <div className="tender-entry">
                <Field
                  label="المبلغ المستلم (ج.م)"
                  inputMode="decimal"
                  autoComplete="off"
                  value={tendered}
                  data-autofocus=""
                  onFocus={(event) => event.currentTarget.select()}
                  onChange={(event) => setTendered(event.currentTarget.value)}
                  error={check.status === 'invalid' ? TENDER_FIELD_ERROR : undefined}
                />
                <Button onClick={() => due !== null && due >= 0 && setTendered(formatMajorInput(due))}>المبلغ بالضبط</Button>
              </div>
              {quick.length > 0 ? (
                <div className="quick-cash" role="group" aria-label="مبالغ سريعة">
                  {quick.map((amount) => (
                    <button key={amount} type="button" className="btn" onClick={() => setTendered(formatMajorInput(amount))}>
                      {money(amount)}
                    </button>
                  ))}
                </div>
              ) : null}
              <div className={short ? 'change-box is-short' : 'change-box'} role="status" aria-live="polite">
                <span>{short ? 'لسه ناقص' : 'الباقي للعميل'}</span>
                <strong className="amount">{changeText}</strong>
              </div>
            </>
          ) : (
            <>
              <Field
                id={cardFieldId}
                label="رقم مرجع جهاز الكارت"
                optional
                autoComplete="off"
                value={cardRef}
                onChange={(event) => setCardRef(event.currentTarget.value)}
              />
              <label className="check">
                <input type="checkbox" checked={unclear} onChange={(event) => setUnclear(event.currentTarget.checked)} />
                النتيجة مش واضحة على جهاز الكارت (اتأكد قبل التسجيل)
              </label>
            </>
          )}
        </div>
        <div className="payment-footer">
          <Button type="submit" variant="primary" block className="collect-action" busy={busy} disabled={!canSubmit}>
            <span>حصّل الحساب</span>
            <span className="collect-amount">{dueText}</span>
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
