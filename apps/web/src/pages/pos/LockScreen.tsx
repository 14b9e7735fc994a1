/**
 * The lock screen: a staff member chooses their name and types their PIN, which the back end
 * checks. The PIN lives only in this component's state and is cleared after every attempt; the
 * screen counts no attempts (a limit is the back end's and arrives as an error code).
 */
import { useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { StaffRole } from '@morvat/domain/permissions';
import { StaffSessionDto } from '@morvat/domain/contracts/staff';
import { Button } from '../../components/Button.tsx';
import { Icon } from '../../components/Icon.tsx';
import { Notice } from '../../components/Notice.tsx';
import { PinPad, PIN_MIN_LENGTH } from '../../components/PinPad.tsx';
import { api, ApiError } from '../../api/client.ts';
import { messageFor } from '../../lib/messages.ts';
import { getPlatform } from '../../platform/platform.ts';
import { ShellMenuButton } from './components/PosShell.tsx';

export interface LockScreenStaffOption {
  id: string;
  display_name: string;
  role: StaffRole;
}

export const ROLE_LABELS: Record<StaffRole, string> = {
  manager: 'مدير',
  cashier: 'كاشير',
  waiter: 'ويتر',
  barista: 'باريستا',
};

export const WRONG_PIN_MESSAGE = 'رمز PIN مش صح. جرّب تاني.';
const NO_STAFF_MESSAGE = 'مفيش موظفين نشطين على الفرع. أضف كاشير من لوحة المالك › الفريق الأول.';

export interface LockScreenProps {
  deviceId: string | null;
  deviceLabel: string;
  staff: LockScreenStaffOption[];
  onUnlocked: (session: StaffSessionDto) => unknown;
  /** Awaited before the PIN is sent: what the last lock still had under way. */
  beforeUnlock?: () => Promise<unknown>;
  onDeviceRevoked?: () => void;
  footer?: ReactNode;
}

function initialOf(name: string): string {
  return Array.from(name.trim())[0] ?? '؟';
}

export function LockScreen({
  deviceId,
  deviceLabel,
  staff,
  onUnlocked,
  beforeUnlock,
  onDeviceRevoked,
  footer,
}: LockScreenProps) {
  const titleId = useId();
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const running = useRef(false);
  const area = useRef<HTMLDivElement>(null);

  // The first member is chosen when the screen opens, and again when the chosen one leaves the list.
  const selected = staff.find((member) => member.id === chosenId) ?? staff[0] ?? null;

  const choose = (id: string) => {
    setChosenId(id);
    setPin('');
    setError(null);
    area.current?.focus({ preventScroll: true });
  };

  const changePin = (next: string) => {
    setPin(next);
    setError(null);
  };

  const submit = async () => {
    if (!selected || pin.length < PIN_MIN_LENGTH || running.current || !deviceId) return;
    running.current = true;
    setSubmitting(true);
    setError(null);
    const body = { staff_id: selected.id, pin };
    try {
      await beforeUnlock?.();
      const answer = await api<{ staff_session?: unknown }>('POST', `/v1/devices/${deviceId}/unlock`, body);
      setPin('');
      await onUnlocked(StaffSessionDto.parse(answer?.staff_session));
    } catch (cause) {
      setPin('');
      if (cause instanceof ApiError && cause.code === 'DEVICE_REVOKED') onDeviceRevoked?.();
      // The back end answers a wrong PIN with its sign-in code, whose sentence speaks of e-mail.
      setError(cause instanceof ApiError && cause.code === 'INVALID_CREDENTIALS' ? WRONG_PIN_MESSAGE : messageFor(cause));
    } finally {
      running.current = false;
      setSubmitting(false);
      area.current?.focus({ preventScroll: true });
    }
  };

  // The lock screen cannot be dismissed.
  const swallowEscape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
  };

  const shell = getPlatform().shell;
  return (
    <div
      id="main"
      className="lock-screen"
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      dir="rtl"
      lang="ar-EG"
      onKeyDown={swallowEscape}
    >
      <div className={staff.length > 0 ? 'lock-screen__card has-staff' : 'lock-screen__card'}>
        <header className="lock-screen__header">
          <span className="lock-screen__mark" aria-hidden="true">
            <Icon name="lock" />
          </span>
          <h1 id={titleId}>دخول الكاشير</h1>
          {deviceLabel && (
            <p className="muted">
              <bdi>{deviceLabel}</bdi>
            </p>
          )}
        </header>
        {staff.length === 0 ? (
          <Notice tone="warning">{NO_STAFF_MESSAGE}</Notice>
        ) : (
          <form
            className="lock-screen__form"
            onSubmit={(event) => {
              event.preventDefault();
              void submit();
            }}
          >
            <fieldset className="lock-screen__staff">
              <legend>اختار الموظف</legend>
              <div className="lock-screen__staff-grid">
                {staff.map((member) => (
                  <button
                    key={member.id}
                    type="button"
                    className="btn"
                    aria-pressed={member.id === selected?.id}
                    onClick={() => choose(member.id)}
                  >
                    <span className="staff-initial" aria-hidden="true">
                      {initialOf(member.display_name)}
                    </span>
                    <span className="staff-text">
                      <bdi>{member.display_name}</bdi>
                      <small>{ROLE_LABELS[member.role]}</small>
                    </span>
                  </button>
                ))}
              </div>
            </fieldset>
            <PinPad
              value={pin}
              onChange={changePin}
              onSubmit={() => void submit()}
              disabled={submitting || !selected}
              areaRef={area}
              hint={
                selected ? (
                  <>
                    اكتب رمز PIN بتاع <bdi>{selected.display_name}</bdi> (من 4 لـ 6 أرقام)
                  </>
                ) : (
                  'اختار الموظف'
                )
              }
              notice={error ? <Notice tone="error">{error}</Notice> : undefined}
            />
            <Button
              type="submit"
              variant="primary"
              block
              busy={submitting}
              disabled={!selected || pin.length < PIN_MIN_LENGTH}
            >
              ادخل
            </Button>
          </form>
        )}
        {shell ? (
          <div className="lock-screen__foot row">
            {footer}
            <ShellMenuButton className="btn quiet" />
          </div>
        ) : (
          footer && <div className="lock-screen__foot row">{footer}</div>
        )}
      </div>
    </div>
  );
}
