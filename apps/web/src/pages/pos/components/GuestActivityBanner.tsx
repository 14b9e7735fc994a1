// The banner over the workspace: the offline chip, at most two alert lines and the overflow
// button. An always-present polite live region, so a screen reader announces a new call; it draws
// nothing when there is nothing to say.
import { memo } from 'react';
import { Icon } from '../../../components/Icon.tsx';
import { GUEST_COPY, overflowText } from '../guest-activity-copy.ts';
import { bannerView, type GuestAlert } from '../guest-activity-view.ts';
import { AlertSentence } from './GuestRequestCard.tsx';

export interface GuestActivityBannerProps {
  alerts: readonly GuestAlert[];
  /** Keys dismissed in this page session: they do not come back while the key lasts. */
  dismissed: ReadonlySet<string>;
  offline: boolean;
  onOpen: () => void;
  onDismiss: (key: string) => void;
}

export const GuestActivityBanner = memo(function GuestActivityBanner({
  alerts,
  dismissed,
  offline,
  onOpen,
  onDismiss,
}: GuestActivityBannerProps) {
  const { visible, hidden } = bannerView(alerts, dismissed);
  return (
    <div className="guest-banners" aria-live="polite">
      {offline && (
        <div className="guest-offline-chip">
          <Icon name="wifi" />
          <span>{GUEST_COPY.offlineChip}</span>
        </div>
      )}
      {visible.map((alert) => (
        <div key={alert.key} className={`guest-banner is-${alert.kind}`}>
          <button type="button" className="guest-banner__main" onClick={onOpen}>
            <Icon name="bell" />
            <AlertSentence label={alert.tableLabel} suffix={alert.suffix} />
          </button>
          <button
            type="button"
            className="guest-banner__close"
            aria-label={GUEST_COPY.dismiss}
            title={GUEST_COPY.dismiss}
            onClick={() => onDismiss(alert.key)}
          >
            <Icon name="close" />
          </button>
        </div>
      ))}
      {hidden > 0 && (
        <button type="button" className="guest-banner__more" onClick={onOpen}>
          {overflowText(hidden)}
        </button>
      )}
    </div>
  );
});
