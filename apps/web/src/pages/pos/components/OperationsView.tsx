// The shift screen: open a shift, record drawer movements, close by counting the cash. It only
// gathers input and hands it to the shift commands; each form keeps its own inputs, so typing in one
// redraws nothing else, and clears them once its command was accepted.

import { useId, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import type { CashMovementKind, ShiftDto } from '@morvat/domain/contracts/shifts';
import { Button } from '../../../components/Button.tsx';
import { Field } from '../../../components/Field.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { StatusPill } from '../../../components/StatusPill.tsx';
import { branchPath } from '../../../lib/branch-ref.ts';
import { moneyOrDash as amount } from '../../../lib/money-display.ts';
import type { CashMovementInput, CloseShiftInput } from '../hooks/useShiftCommands.ts';

export interface OperationsViewProps {
  /** The branch's public code, for the owner console link. */
  branchRef: string;
  deviceId: string | null;
  activeShift: ShiftDto | null;
  pendingOutboxCount: number;
  busy: boolean;
  errorText?: string | null;
  onBackToCashier(): void;
  onOpenShift(floatEgp: string): Promise<boolean>;
  onCashMovement(input: CashMovementInput): Promise<boolean>;
  onCloseShift(input: CloseShiftInput): Promise<boolean>;
}

function OpenShiftForm({ busy, onOpenShift }: Pick<OperationsViewProps, 'busy' | 'onOpenShift'>) {
  const [float, setFloat] = useState('500');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void onOpenShift(float);
  };
  return (
    <section>
      <form className="stack" onSubmit={submit} noValidate>
        <h2>فتح وردية جديدة</h2>
        <Field
          label="عهدة الدرج الافتتاحية (ج.م)"
          inputMode="decimal"
          autoComplete="off"
          value={float}
          onChange={(event) => setFloat(event.currentTarget.value)}
        />
        <Button type="submit" variant="primary" className="form-action" busy={busy}>
          افتح الوردية
        </Button>
      </form>
    </section>
  );
}

function ShiftFigures({ shift }: { shift: ShiftDto }) {
  const { summary } = shift;
  return (
    <section className="stack">
      <div className="row">
        <h2>الوردية الحالية مفتوحة</h2>
        <StatusPill tone="good">مفتوحة</StatusPill>
      </div>
      <div className="kpi-grid">
        <div className="kpi">
          <span className="kpi__label">العهدة الافتتاحية</span>
          <strong className="kpi__value">{amount(summary.opening_float_minor)}</strong>
        </div>
        <div className="kpi">
          <span className="kpi__label">مبيعات كاش</span>
          <strong className="kpi__value">{amount(summary.cash_sales_minor)}</strong>
        </div>
        <div className="kpi">
          <span className="kpi__label">حركات الدرج</span>
          <dl className="kpi-moves">
            <div>
              <dt>إيداعات</dt>
              {/* Each value isolated in its own direction run, so sign and amount never mix with the other. */}
              <dd>
                <bdi>+{amount(summary.pay_in_minor)}</bdi>
              </dd>
            </div>
            <div>
              <dt>مسحوبات</dt>
              <dd>
                <bdi>−{amount(summary.pay_out_minor)}</bdi>
              </dd>
            </div>
          </dl>
        </div>
        <div className="kpi kpi-hero">
          <span className="kpi__label">الكاش المتوقع في الدرج</span>
          <strong className="kpi__value">{amount(summary.expected_minor)}</strong>
          <span className="kpi__note">العهدة + الكاش المستلم − الباقي ± حركات الدرج.</span>
        </div>
      </div>
    </section>
  );
}

function MovementForm({ busy, onCashMovement }: Pick<OperationsViewProps, 'busy' | 'onCashMovement'>) {
  const [kind, setKind] = useState<CashMovementKind>('pay_in');
  const [amountText, setAmountText] = useState('');
  const [reason, setReason] = useState('');
  const headingId = useId();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await onCashMovement({ kind, amountEgp: amountText, reason })) {
      setAmountText('');
      setReason('');
    }
  };
  const choice = (value: CashMovementKind, label: string) => (
    <button type="button" className={kind === value ? 'on' : undefined} aria-pressed={kind === value} onClick={() => setKind(value)}>
      {label}
    </button>
  );
  return (
    <section>
      <form className="stack" onSubmit={submit} noValidate aria-labelledby={headingId}>
        <h2 id={headingId}>حركة على الدرج</h2>
        <div className="segments" role="group" aria-label="نوع الحركة">
          {choice('pay_in', 'إيداع في الدرج')}
          {choice('pay_out', 'سحب من الدرج')}
        </div>
        <Field
          label="المبلغ (ج.م)"
          inputMode="decimal"
          autoComplete="off"
          value={amountText}
          onChange={(event) => setAmountText(event.currentTarget.value)}
        />
        <Field label="السبب (مطلوب)" value={reason} onChange={(event) => setReason(event.currentTarget.value)} />
        <Button type="submit" className="form-action" busy={busy}>
          سجّل الحركة
        </Button>
      </form>
    </section>
  );
}

function CloseForm({ busy, pendingOutboxCount, onCloseShift }: Pick<OperationsViewProps, 'busy' | 'pendingOutboxCount' | 'onCloseShift'>) {
  const [counted, setCounted] = useState('');
  const [reason, setReason] = useState('');
  const [ack, setAck] = useState(false);
  const headingId = useId();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await onCloseShift({ countedEgp: counted, varianceReason: reason, ackPendingSync: ack })) {
      setCounted('');
      setReason('');
    }
  };
  return (
    <section>
      <form className="stack" onSubmit={submit} noValidate aria-labelledby={headingId}>
        <h2 id={headingId}>قفل الوردية</h2>
        <Field
          label="المبلغ المعدود في الدرج (ج.م)"
          inputMode="decimal"
          autoComplete="off"
          value={counted}
          onChange={(event) => setCounted(event.currentTarget.value)}
        />
        <Field label="سبب الفرق (مطلوب لو فيه فرق)" value={reason} onChange={(event) => setReason(event.currentTarget.value)} />
        {pendingOutboxCount > 0 ? (
          <label className="check">
            <input type="checkbox" checked={ack} onChange={(event) => setAck(event.currentTarget.checked)} />
            أنا عارف إن فيه عمليات لسه متزامنتش على الجهاز
          </label>
        ) : null}
        <Button type="submit" className="form-action" busy={busy}>
          اقفل الوردية
        </Button>
      </form>
    </section>
  );
}

export function OperationsView(props: OperationsViewProps) {
  const { branchRef, deviceId, activeShift, busy, errorText, onBackToCashier } = props;
  const titleId = useId();
  return (
    <main className="operations-workspace" aria-labelledby={titleId}>
      <header className="operations-head">
        <div>
          <p className="kicker">التشغيل</p>
          <h1 id={titleId}>الوردية والدرج</h1>
          <p>افتح الوردية، سجّل حركات الدرج، واقفل بعدّ الكاش.</p>
        </div>
        <div className="row">
          <Link className="btn" to={branchPath(branchRef)} state={{ posDeviceId: deviceId }}>
            لوحة المالك
          </Link>
          <Button onClick={onBackToCashier}>
            <Icon name="right" />
            رجوع للكاشير
          </Button>
        </div>
      </header>
      {errorText ? <Notice tone="error">{errorText}</Notice> : null}
      <div className="operations-content">
        {activeShift ? (
          <>
            <ShiftFigures shift={activeShift} />
            <MovementForm busy={busy} onCashMovement={props.onCashMovement} />
            <CloseForm busy={busy} pendingOutboxCount={props.pendingOutboxCount} onCloseShift={props.onCloseShift} />
          </>
        ) : (
          <OpenShiftForm busy={busy} onOpenShift={props.onOpenShift} />
        )}
      </div>
    </main>
  );
}
