// One guest's order request on the sheet: its lines as the catalogue reads them now, the
// indicative total, and the answers (accept all, accept what is available, or reject with a
// reason). Also the small pieces the banner and the drafts share: the alert sentence and a line.
import { memo, useId, useState } from 'react';
import type { GuestRejectReason } from '@morvat/domain/contracts/guest-table';
import { Button } from '../../../components/Button.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { moneyOrDash } from '../../../lib/money-display.ts';
import {
  ALERT_SUFFIX,
  GUEST_COPY,
  REJECT_REASONS,
  requestCardName,
  TABLE_WORD,
  TOTAL_WORD,
} from '../guest-activity-copy.ts';
import { acceptModeOf, type GuestRequestView } from '../guest-activity-view.ts';

/** "ترابيزة {label} {suffix}", the label isolated so that "T1" keeps its place in the sentence. */
export function AlertSentence({ label, suffix }: { label: string; suffix: string }) {
  return (
    <span>
      {TABLE_WORD} <bdi>{label}</bdi> {suffix}
    </span>
  );
}

export interface LineTextProps {
  quantity: number;
  name: string;
  variantName: string | null;
  extras: readonly string[];
}

/** "2× name · variant + extra، extra", each name isolated for bidirectional text. */
export function LineText({ quantity, name, variantName, extras }: LineTextProps) {
  return (
    <span className="guest-line__text">
      <bdi className="guest-line__qty">{quantity}×</bdi> <bdi className="guest-line__name">{name}</bdi>
      {variantName && (
        <>
          {' · '}
          <bdi>{variantName}</bdi>
        </>
      )}
      {extras.length > 0 && (
        <>
          {' + '}
          {extras.map((extra, i) => (
            <span key={i}>
              {i > 0 && '، '}
              <bdi>{extra}</bdi>
            </span>
          ))}
        </>
      )}
    </span>
  );
}

export interface GuestRequestCardProps {
  view: GuestRequestView;
  disabled: boolean;
  error: string | undefined;
  onAccept: () => void;
  onReject: (reason: GuestRejectReason) => void;
}

export const GuestRequestCard = memo(function GuestRequestCard({
  view,
  disabled,
  error,
  onAccept,
  onReject,
}: GuestRequestCardProps) {
  const [choosingReason, setChoosingReason] = useState(false);
  const promptId = useId();
  const mode = acceptModeOf(view);
  return (
    <article className="guest-card" aria-label={requestCardName(view.tableLabel)}>
      <h4>
        <AlertSentence label={view.tableLabel} suffix={ALERT_SUFFIX.request} />
      </h4>
      <ul className="guest-lines">
        {view.lines.map((line) => (
          <li key={line.index} className={line.unavailable ? 'is-unavailable' : undefined}>
            <LineText
              quantity={line.quantity}
              name={line.productName}
              variantName={line.variantName}
              extras={line.extras}
            />
            {line.unavailable || line.lineTotalMinor === null ? (
              <span className="guest-chip">{GUEST_COPY.unavailable}</span>
            ) : (
              <span className="guest-line__total">{moneyOrDash(line.lineTotalMinor)}</span>
            )}
          </li>
        ))}
      </ul>
      <div className="guest-total">
        <span>{TOTAL_WORD}</span>
        <strong>{view.totalMinor === null ? '—' : moneyOrDash(view.totalMinor)}</strong>
      </div>
      <p className="guest-hint">{GUEST_COPY.indicativeTotal}</p>
      {mode === 'none' && <Notice tone="warning">{GUEST_COPY.allUnavailable}</Notice>}
      {error && <Notice tone="error">{error}</Notice>}
      {choosingReason ? (
        <div className="guest-reasons" role="group" aria-labelledby={promptId}>
          <span id={promptId} className="guest-reasons__prompt">
            {GUEST_COPY.rejectPrompt}
          </span>
          {REJECT_REASONS.map(({ reason, label }) => (
            <Button key={reason} disabled={disabled} onClick={() => onReject(reason)}>
              {label}
            </Button>
          ))}
        </div>
      ) : (
        <div className="guest-actions">
          {mode !== 'none' && (
            <Button variant="primary" className="guest-primary" disabled={disabled} onClick={onAccept}>
              {mode === 'available' ? GUEST_COPY.acceptAvailable : GUEST_COPY.accept}
            </Button>
          )}
          <Button disabled={disabled} onClick={() => setChoosingReason(true)}>
            {GUEST_COPY.reject}
          </Button>
        </div>
      )}
    </article>
  );
});
