// The receipt bar: shown while a receipt is fetched, when the fetch failed, or with the numbered
// receipt of a sale or a reprint. It hands the receipt to the platform's printing port, lets the
// cashier print it again, change the copies or say nothing came out, and gives a sale's receipt
// its one automatic print. It never blocks the counter.

import { Component, useEffect, useRef, useState, type ReactNode } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ReceiptDto } from '@morvat/domain/contracts/payments';
import { Button } from '../../../components/Button.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { moneyOrDash } from '../../../lib/money-display.ts';
import { getPlatform, type MaybePromise, type ReceiptPrintResult } from '../../../platform/platform.ts';
import type { ReceiptLookup, ReceiptSource } from '../hooks/useReceipt.ts';
import { MAX_COPIES, recordPrintAttempt, type PrintPrefs } from '../print.ts';
import { PrintableReceipt } from './PrintableReceipt.tsx';

export interface ReceiptBarProps {
  receipt: ReceiptDto | null;
  source: ReceiptSource;
  lookup: ReceiptLookup | null;
  orders: readonly OrderDto[];
  branchName: string;
  receiptFooter: string;
  deviceId: string | null;
  prefs: PrintPrefs;
  onCopiesChange(copies: number): void;
  onRetry(): void;
  onDismiss(): void;
}

// "unsure": the print answered failed, but the platform says the slip may have come out all the
// same (a job cut off while printing): the cashier looks at the printer before printing again.
type PrintState = 'idle' | 'sent' | 'failed' | 'unsure';

const PRINT_STATE_TEXT: Record<PrintState, string> = {
  idle: '',
  sent: 'اتبعت للطابعة',
  failed: 'اتسجّل إنه ماطبعش',
  unsure: 'ماتأكدناش إن الإيصال اتطبع. بص على الطابعة قبل ما تطبعه تاني.',
};

/**
 * Takes a port answer that may be a plain value or a promise: a plain value at once, in the same
 * task (a browser prints within the cashier's own gesture), a promise when it settles; a rejection
 * or a throw is the failure value.
 */
function settle<T>(run: () => MaybePromise<T>, failure: T, done: (value: T) => void): void {
  let answer: MaybePromise<T>;
  try {
    answer = run();
  } catch {
    done(failure);
    return;
  }
  if (typeof (answer as PromiseLike<T> | null)?.then === 'function') {
    (answer as PromiseLike<T>).then(done, () => done(failure));
  } else {
    done(answer as T);
  }
}

/** Keeps a slip that cannot be drawn (an amount the display refuses) from taking the screen down. */
class SlipGuard extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  override render() {
    return this.state.failed ? null : this.props.children;
  }
}

/** The receipt's total, or "—" when it is unreadable: never 0. */
function totalText(receipt: ReceiptDto): string {
  const total = receipt.content['total_minor'];
  return typeof total === 'number' ? moneyOrDash(total) : '—';
}

function ReadyBar({ receipt, source, orders, branchName, receiptFooter, deviceId, prefs, onCopiesChange, onDismiss }: ReceiptBarProps & { receipt: ReceiptDto }) {
  const [state, setState] = useState<PrintState>('idle');
  const mounted = useRef(true);
  // The latest props for the automatic print, which runs after the first paint.
  const latest = useRef({ prefs, orders, branchName, receiptFooter, deviceId });
  latest.current = { prefs, orders, branchName, receiptFooter, deviceId };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const print = () => {
    const { printing } = getPlatform();
    const now = latest.current;
    const request = {
      receipt,
      orders: [...now.orders],
      branchName: now.branchName,
      footer: now.receiptFooter,
      copies: now.prefs.copies,
      source,
      deviceId: now.deviceId,
    };
    settle<ReceiptPrintResult>(() => printing.printReceipt(request), 'failed', (result) => {
      const sent = result === 'dispatched';
      if (!printing.ownsPrintLog) recordPrintAttempt(receipt.id, now.deviceId, sent ? 'printed' : 'failed');
      if (!mounted.current) return;
      if (sent) setState('sent');
      else setState(printing.mayHavePrinted?.(receipt.id) ? 'unsure' : 'failed');
    });
  };

  const notPrinted = () => {
    const { printing } = getPlatform();
    if (printing.ownsPrintLog) printing.reportNotPrinted?.(receipt.id);
    else recordPrintAttempt(receipt.id, latest.current.deviceId, 'failed');
    setState('failed');
  };

  // The one automatic print, decided when this receipt comes on the bar and only then.
  useEffect(() => {
    const { printing } = getPlatform();
    if (printing.ownsAutoPrint || source !== 'sale' || !latest.current.prefs.autoPrint) return undefined;
    let cancelled = false;
    // After a zero delay, so that the slip is in the document first.
    const timer = setTimeout(() => {
      settle(() => printing.claimAutoPrint(receipt.id), false, (claimed) => {
        if (claimed && !cancelled && mounted.current) print();
      });
    }, 0);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // Once per mounted receipt (the bar is keyed by the receipt id): turning automatic printing on
    // later does not print a receipt already shown.
  }, []);

  const copies = prefs.copies;
  const next = (copies % MAX_COPIES) + 1;
  const stateText = PRINT_STATE_TEXT[state];

  return (
    <div className="receipt-bar">
      <span className="receipt-bar__icon">
        <Icon name="check" />
      </span>
      <div className="receipt-bar__text" aria-live="polite">
        <span>
          {source === 'sale' ? <span className="receipt-bar__lead">اتسجل الدفع · </span> : null}
          إيصال #<bdi>{receipt.receipt_number}</bdi>
        </span>
        <span>
          <bdi>{totalText(receipt)}</bdi>
          {stateText ? ` · ${stateText}` : ''}
        </span>
      </div>
      <div className="receipt-bar__actions">
        <Button
          className="receipt-bar__copies"
          aria-label={`عدد النسخ ${copies}، دوس عشان تخليها ${next}`}
          onClick={() => onCopiesChange(next)}
        >
          نسخ ×{copies}
        </Button>
        <Button variant={state === 'sent' ? 'secondary' : 'primary'} onClick={print}>
          <Icon name="print" />
          {state === 'idle' ? 'اطبع' : 'اطبع تاني'}
        </Button>
        {state === 'sent' ? (
          <button type="button" className="textbtn" onClick={notPrinted}>
            ماطلعش؟
          </button>
        ) : null}
      </div>
      <button type="button" className="receipt-bar__close" aria-label="اقفل الإيصال" onClick={onDismiss}>
        <Icon name="close" />
      </button>
      <SlipGuard>
        <PrintableReceipt
          receipt={receipt}
          branchName={branchName}
          footer={receiptFooter}
          orders={orders}
          copies={copies}
        />
      </SlipGuard>
    </div>
  );
}

/** Which bar stands: none, the bar (fetching or ready), or its failed form. The page root says so too. */
export function receiptBarShown(lookup: ReceiptLookup | null, receipt: ReceiptDto | null): 'none' | 'shown' | 'failed' {
  if (lookup?.status === 'failed') return 'failed';
  return lookup?.status === 'loading' || receipt ? 'shown' : 'none';
}

export function ReceiptBar(props: ReceiptBarProps) {
  const { receipt, lookup, onRetry, onDismiss } = props;
  const shown = receiptBarShown(lookup, receipt);
  if (shown === 'shown' && lookup?.status === 'loading') {
    return (
      <div className="receipt-bar" role="status">
        <span className="spinner" aria-hidden="true" />
        <div className="receipt-bar__text">
          <span>بنجهّز الإيصال…</span>
        </div>
      </div>
    );
  }
  if (shown === 'failed') {
    return (
      <div className="receipt-bar is-failed" role="status">
        <span className="receipt-bar__icon is-warn">
          <Icon name="alert" />
        </span>
        <div className="receipt-bar__text">
          <span>الإيصال مافتحش</span>
          <span>الدفع متسجل. ده بس الإيصال.</span>
        </div>
        <div className="receipt-bar__actions">
          <Button variant="primary" onClick={onRetry}>
            افتح الإيصال تاني
          </Button>
        </div>
        <button type="button" className="receipt-bar__close" aria-label="اقفل" onClick={onDismiss}>
          <Icon name="close" />
        </button>
      </div>
    );
  }
  if (shown === 'none' || !receipt) return null;
  return <ReadyBar key={receipt.id} {...props} receipt={receipt} />;
}
