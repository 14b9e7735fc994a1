import { useEffect, useId, useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import { normalizeDigits } from '@morvat/domain/text';
import { STAFF_PIN_MAX, STAFF_PIN_MIN } from '@morvat/domain/contracts/staff';

export const PIN_MIN_LENGTH = STAFF_PIN_MIN;
export const PIN_MAX_LENGTH = STAFF_PIN_MAX;

export interface PinPadProps {
  value: string;
  onChange: (next: string) => void;
  /** Enter from the keyboard with at least PIN_MIN_LENGTH digits. */
  onSubmit: () => void;
  disabled?: boolean;
  hint?: ReactNode;
  label?: string;
  /** Shown in the hint's place (an inline error); the hint then still describes the area. */
  notice?: ReactNode;
  areaRef?: RefObject<HTMLDivElement | null>;
  autoFocus?: boolean;
}

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'] as const;

/** Whether a key event aims at a place that edits text of its own. */
function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/**
 * The staff PIN entry: dots, a fixed-height status slot and a keypad that reads 1-2-3 left to right.
 * Typing works wherever focus is on the page (one document listener per mount), except inside
 * another input or with a modifier held. The PIN never leaves the parent's state.
 */
export function PinPad({
  value,
  onChange,
  onSubmit,
  disabled = false,
  hint,
  label = 'رمز PIN',
  notice,
  areaRef,
  autoFocus = true,
}: PinPadProps) {
  const ownArea = useRef<HTMLDivElement>(null);
  const area = areaRef ?? ownArea;
  const keypad = useRef<HTMLDivElement>(null);
  const hintId = useId();

  // The listener reads the latest props at each key, so it is installed once per mount.
  const latest = useRef({ value, onChange, onSubmit, disabled });
  useLayoutEffect(() => {
    latest.current = { value, onChange, onSubmit, disabled };
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const now = latest.current;
      if (now.disabled || event.defaultPrevented) return;
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (isEditable(event.target)) return;
      const key = normalizeDigits(event.key);
      if (/^[0-9]$/.test(key)) {
        event.preventDefault();
        if (now.value.length < PIN_MAX_LENGTH) now.onChange(now.value + key);
        return;
      }
      if (event.key === 'Backspace') {
        event.preventDefault();
        now.onChange(now.value.slice(0, -1));
        return;
      }
      if (event.key === 'Enter') {
        const target = event.target;
        const neutral =
          target === null ||
          target === document.body ||
          target === document.documentElement ||
          target === area.current ||
          (target instanceof Node && keypad.current?.contains(target) === true);
        if (!neutral) return;
        // Also keeps a focused keypad key from being pressed by the same Enter.
        event.preventDefault();
        if (now.value.length >= PIN_MIN_LENGTH) now.onSubmit();
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [area]);

  useEffect(() => {
    if (autoFocus && !disabled) area.current?.focus({ preventScroll: true });
  }, [autoFocus, disabled, area]);

  const length = value.length;
  const positions = Math.max(PIN_MIN_LENGTH, length);
  const press = (digit: string) => {
    if (!disabled && value.length < PIN_MAX_LENGTH) onChange(value + digit);
  };

  return (
    <div className="lock-screen__pin-pad stack">
      <div
        ref={area}
        className="lock-screen__pin"
        tabIndex={0}
        role="group"
        aria-label={label}
        aria-describedby={hintId}
      >
        <span className="visually-hidden">{`${label}: ${length} من ${PIN_MAX_LENGTH} أرقام`}</span>
        <div className="lock-screen__pin-dots" dir="ltr" aria-hidden="true">
          {Array.from({ length: positions }, (_, index) => (
            <span key={index} className={index < length ? 'dot filled' : 'dot'} />
          ))}
        </div>
        <div className="lock-screen__status">
          <div id={hintId} className={notice ? 'lock-screen__hint visually-hidden' : 'lock-screen__hint'}>
            {hint}
          </div>
          {notice}
        </div>
      </div>
      <div ref={keypad} className="lock-screen__keypad" role="group" aria-label="لوحة الأرقام" dir="ltr">
        {KEYS.map((digit) => (
          <button
            key={digit}
            type="button"
            className="btn"
            disabled={disabled || length >= PIN_MAX_LENGTH}
            onClick={() => press(digit)}
          >
            {digit}
          </button>
        ))}
        <button type="button" className="btn quiet" disabled={disabled || length === 0} onClick={() => onChange('')}>
          مسح
        </button>
        <button
          type="button"
          className="btn"
          disabled={disabled || length >= PIN_MAX_LENGTH}
          onClick={() => press('0')}
        >
          0
        </button>
        <button
          type="button"
          className="btn quiet"
          disabled={disabled || length === 0}
          onClick={() => onChange(value.slice(0, -1))}
        >
          حذف
        </button>
      </div>
    </div>
  );
}
