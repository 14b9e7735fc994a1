/**
 * The gate in front of the workspace when this page may act as no device. In a shell it shows text
 * only (the way back is the shell's forget-device action, in its menu); in a plain browser it is also
 * where the owner registers the page. A revoked device with unsynced work says so and offers
 * nothing that could clear it: queued sales are never cleared by a gate.
 */
import { useState } from 'react';
import { Link } from 'react-router';
import type { DeviceDto } from '@morvat/domain/contracts/devices';
import { Button } from '../../../components/Button.tsx';
import { DeviceRegistrationForm } from '../../../components/DeviceRegistrationForm.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { activePrimaryDevice, detectBrowserReadiness, readinessVerdict } from '../../../lib/device-registration-view.ts';
import { BY_CODE, DEVICE_MESSAGES, messageFor, userMessage } from '../../../lib/messages.ts';
import { getPlatform } from '../../../platform/platform.ts';
import { gateCopy, staleDeviceLabel, strandedWorkCount, type GateIdentity } from '../device-identity-view.ts';
import { useDeviceRegistration } from '../hooks/useDeviceRegistration.ts';
import { OwnerConsoleLink, PosGateCard } from './PosGateCard.tsx';

export interface DeviceGateProps {
  branchId: string;
  /** The branch's public code, for the sign-in link. */
  branchRef: string;
  identity: GateIdentity;
  onRegistered: (device: DeviceDto) => void;
}

export const AWAITING_PROMOTION_TEXT = 'اتسجّل الجهاز كجهاز فرعي، بس لسه مبقاش الأساسي.';

export function StrandedWorkWarning({ count }: { count: number }) {
  return (
    <Notice tone="warning" className="device-gate__stranded">
      الجهاز ده عليه <bdi>{count}</bdi> عملية لسه متزامنتش واتلغى قبل ما تتزامن. العمليات محفوظة عليه ومش هتتمسح. كلّم
      الدعم قبل ما تسجّله من جديد.
    </Notice>
  );
}

export function DeviceGate(props: DeviceGateProps) {
  if (getPlatform().shell) {
    const { title, body } = gateCopy(props.identity, true);
    const stranded = strandedWorkCount(props.identity);
    return (
      <PosGateCard
        title={title}
        body={body}
        action={stranded !== null ? <StrandedWorkWarning count={stranded} /> : <OwnerConsoleLink />}
      />
    );
  }
  return <BrowserDeviceGate {...props} />;
}

function BrowserDeviceGate({ branchId, branchRef, identity, onRegistered }: DeviceGateProps) {
  const { title, body } = gateCopy(identity, false);
  const stranded = strandedWorkCount(identity);
  return (
    <main id="main" className="lock-screen" dir="rtl" lang="ar-EG">
      <div className="lock-screen__card device-gate">
        <header className="lock-screen__header">
          <span className="brandmark lock-screen__mark" aria-hidden="true">
            <Icon name="device" />
          </span>
          <h1>{title}</h1>
          <p className="muted">{body}</p>
        </header>
        {stranded !== null ? (
          <StrandedWorkWarning count={stranded} />
        ) : (
          <RegistrationContent branchId={branchId} branchRef={branchRef} identity={identity} onRegistered={onRegistered} />
        )}
        <div className="lock-screen__foot row">
          <OwnerConsoleLink />
        </div>
      </div>
    </main>
  );
}

/** The first case that applies, in this order. */
function RegistrationContent({ branchId, branchRef, identity, onRegistered }: DeviceGateProps) {
  const registration = useDeviceRegistration({ branchId, onRegistered });
  // Read once per gate.
  const [readiness] = useState(() => readinessVerdict(detectBrowserReadiness()));
  const { access, busy, error, awaitingPromotion } = registration;

  if (awaitingPromotion) {
    return (
      <div className="stack">
        <Notice tone="warning">
          {AWAITING_PROMOTION_TEXT}
          {error ? ` ${userMessage(error)}` : null}
        </Notice>
        <Button variant="primary" block busy={busy} onClick={registration.retryPromotion}>
          جرّب تاني
        </Button>
        <Button block disabled={busy} onClick={registration.continueAsSecondary}>
          كمّل كجهاز فرعي
        </Button>
      </div>
    );
  }
  if (!registration.online) return <Notice tone="warning">{DEVICE_MESSAGES.offline}</Notice>;
  if (access.loading && access.data === null) {
    return (
      <p className="muted device-gate__loading" role="status">
        بنحمّل…
      </p>
    );
  }
  if (access.error !== null || access.data === null) {
    return (
      <div className="stack">
        <Notice tone="error">{messageFor(access.error)}</Notice>
        <Button onClick={access.reload}>جرّب تاني</Button>
      </div>
    );
  }
  if (!access.data.canManage) {
    return (
      <div className="stack">
        {access.data.signedOut && identity.state === 'unregistered' ? (
          <Notice tone="warning">{BY_CODE.UNAUTHENTICATED}</Notice>
        ) : (
          <Notice tone="info">{DEVICE_MESSAGES.ownerOnly}</Notice>
        )}
        <Link className="btn primary" to="/login" state={{ ownerBranchId: branchRef }}>
          سجّل دخول
        </Link>
      </div>
    );
  }

  const { devices } = access.data;
  const stale = staleDeviceLabel(identity);
  const footer =
    error || stale !== null ? (
      <div className="stack">
        {error ? <Notice tone="error">{userMessage(error)}</Notice> : null}
        {stale !== null && (
          <p className="muted">
            بعد التسجيل الغي الجهاز القديم
            {stale !== '' && (
              <>
                {' '}
                «<bdi>{stale}</bdi>»
              </>
            )}{' '}
            من لوحة المالك › الأجهزة والمزامنة.
          </p>
        )}
      </div>
    ) : undefined;
  return (
    <DeviceRegistrationForm
      key={activePrimaryDevice(devices)?.id ?? 'no-primary'}
      devices={devices}
      readiness={readiness}
      busy={busy}
      submitLabel="سجّل الجهاز ده ككاشير"
      layout="stacked"
      prominent
      footer={footer}
      onSubmit={registration.register}
    />
  );
}
