// The guest sheet (the POS page's "guest" overlay): the mute chip, the drafts waiting for a
// confirmation, the live requests and the live calls. Every button of a row or card is disabled
// while the POS is offline or while its key is in flight.
import { memo, useMemo } from 'react';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { TableCallDto } from '@morvat/domain/contracts/guest-table';
import type { TableDto } from '@morvat/domain/contracts/tables';
import { Button } from '../../../components/Button.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { moneyOrDash } from '../../../lib/money-display.ts';
import { ALERT_SUFFIX, GUEST_COPY, goToTableName, TOTAL_WORD } from '../guest-activity-copy.ts';
import {
  acceptModeOf,
  buildRequestView,
  draftLineViews,
  tableLabelOf,
  type GuestDraft,
  type LiveActivity,
} from '../guest-activity-view.ts';
import { callKey, draftKey, requestKey, type GuestActions } from '../hooks/useGuestRequestActions.ts';
import { AlertSentence, GuestRequestCard, LineText } from './GuestRequestCard.tsx';

export interface GuestActivitySheetProps {
  live: LiveActivity;
  drafts: readonly GuestDraft[];
  tables: readonly TableDto[];
  catalog: CatalogDto | null;
  online: boolean;
  actions: GuestActions;
  muted: boolean;
  onToggleMuted: () => void;
  onOpenChecks: () => void;
  onClose: () => void;
}

export function GuestActivitySheet(props: GuestActivitySheetProps) {
  const { live, drafts, tables, catalog, online, actions, muted } = props;
  const views = useMemo(
    () => live.requests.map((request) => ({ request, view: buildRequestView(request, catalog, tables) })),
    [live.requests, catalog, tables],
  );
  const locked = (key: string) => !online || actions.busy.has(key);
  return (
    <Dialog open onClose={props.onClose} title={GUEST_COPY.sheetTitle}>
      <div className="pos-dialog guest-sheet stack">
        <button
          type="button"
          className={muted ? 'btn guest-mute is-muted' : 'btn guest-mute'}
          aria-pressed={muted}
          onClick={props.onToggleMuted}
        >
          <Icon name="bell" />
          <span>{muted ? GUEST_COPY.unmute : GUEST_COPY.mute}</span>
        </button>
        {!online && <Notice tone="warning">{GUEST_COPY.offlineChip}</Notice>}
        {actions.notice && <Notice tone="info">{actions.notice}</Notice>}
        {drafts.length > 0 && (
          <section className="guest-section">
            <h3>{GUEST_COPY.draftsTitle}</h3>
            {drafts.map((draft) => (
              <DraftCard
                key={draft.order.id}
                draft={draft}
                tableLabel={tableLabelOf(tables, draft.tableId)}
                disabled={locked(draftKey(draft.order.id))}
                error={actions.errors[draftKey(draft.order.id)]}
                onConfirm={actions.confirm}
              />
            ))}
          </section>
        )}
        <section className="guest-section">
          <h3>{GUEST_COPY.requestsTitle}</h3>
          {views.length === 0 ? (
            <p className="guest-empty">{GUEST_COPY.noRequests}</p>
          ) : (
            views.map(({ request, view }) => (
              <GuestRequestCard
                key={request.id}
                view={view}
                disabled={locked(requestKey(request.id))}
                error={actions.errors[requestKey(request.id)]}
                onAccept={() => actions.accept(request, acceptModeOf(view), view)}
                onReject={(reason) => actions.reject(request, reason)}
              />
            ))
          )}
        </section>
        <section className="guest-section">
          <h3>{GUEST_COPY.callsTitle}</h3>
          {live.calls.length === 0 ? (
            <p className="guest-empty">{GUEST_COPY.noCalls}</p>
          ) : (
            <ul className="guest-calls">
              {live.calls.map((call) => (
                <CallRow
                  key={call.id}
                  call={call}
                  tableLabel={tableLabelOf(tables, call.table_id)}
                  disabled={locked(callKey(call.id))}
                  error={actions.errors[callKey(call.id)]}
                  onOpenChecks={props.onOpenChecks}
                  onAcknowledge={actions.acknowledge}
                />
              ))}
            </ul>
          )}
        </section>
      </div>
    </Dialog>
  );
}

interface DraftCardProps {
  draft: GuestDraft;
  tableLabel: string;
  disabled: boolean;
  error: string | undefined;
  onConfirm: (draft: GuestDraft) => void;
}

const DraftCard = memo(function DraftCard({ draft, tableLabel, disabled, error, onConfirm }: DraftCardProps) {
  return (
    <article className="guest-card is-draft">
      <h4>
        <AlertSentence label={tableLabel} suffix={ALERT_SUFFIX.draft} />
      </h4>
      <ul className="guest-lines">
        {draftLineViews(draft.order).map((line) => (
          <li key={line.id}>
            <LineText quantity={line.quantity} name={line.name} variantName={line.variantName} extras={line.extras} />
            <span className="guest-line__total">{moneyOrDash(line.lineTotalMinor)}</span>
          </li>
        ))}
      </ul>
      <div className="guest-total">
        <span>{TOTAL_WORD}</span>
        <strong>{moneyOrDash(draft.order.total_minor)}</strong>
      </div>
      {error && <Notice tone="error">{error}</Notice>}
      <div className="guest-actions">
        <Button variant="primary" className="guest-primary" disabled={disabled} onClick={() => onConfirm(draft)}>
          {GUEST_COPY.confirm}
        </Button>
      </div>
    </article>
  );
});

interface CallRowProps {
  call: TableCallDto;
  tableLabel: string;
  disabled: boolean;
  error: string | undefined;
  onOpenChecks: () => void;
  onAcknowledge: (callId: string) => void;
}

const CallRow = memo(function CallRow({ call, tableLabel, disabled, error, onOpenChecks, onAcknowledge }: CallRowProps) {
  return (
    <li className="guest-call">
      <div className="guest-call__row">
        <button
          type="button"
          className="guest-call__jump"
          aria-label={goToTableName(tableLabel)}
          disabled={disabled}
          onClick={onOpenChecks}
        >
          <Icon name="bell" />
          <AlertSentence label={tableLabel} suffix={ALERT_SUFFIX[call.kind]} />
        </button>
        <Button disabled={disabled} onClick={() => onAcknowledge(call.id)}>
          {GUEST_COPY.gotIt}
        </Button>
      </div>
      {error && <Notice tone="error">{error}</Notice>}
    </li>
  );
});
