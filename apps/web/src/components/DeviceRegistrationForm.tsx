/**
 * The form that registers this browser as a device of the branch: its label and its role. It keeps
 * its own state; its owner remounts it when the branch's primary changes. The label is trimmed and
 * must not be empty; nothing is sent otherwise.
 */
import { useState, type FormEvent, type ReactNode } from 'react';
import type { DeviceDto, DeviceKind } from '@morvat/domain/contracts/devices';
import { DEFAULT_DEVICE_LABEL } from '../lib/device-identity.ts';
import type { DeviceRegistrationInput } from '../lib/device-registration.ts';
import {
  activePrimaryDevice,
  defaultDeviceKind,
  DEVICE_LABEL_MAX,
  type ReadinessVerdict,
} from '../lib/device-registration-view.ts';
import { DEVICE_MESSAGES, OWNER_INLINE_MESSAGES } from '../lib/messages.ts';
import { Button } from './Button.tsx';
import { Field } from './Field.tsx';
import { Notice } from './Notice.tsx';

export interface DeviceRegistrationFormProps {
  devices: readonly DeviceDto[];
  readiness: ReadinessVerdict;
  busy: boolean;
  /** Another action of the same screen runs. */
  disabled?: boolean;
  submitLabel: string;
  layout: 'inline' | 'stacked';
  /** The screen's main action: a full-width primary button. */
  prominent?: boolean;
  /** Feedback of the last attempt, under the form. */
  footer?: ReactNode;
  onSubmit: (input: DeviceRegistrationInput) => void;
}

const KIND_TEXT = {
  secondary: 'جهاز فرعي (بالنت بس)',
  replacePrimary: 'خلّي الجهاز ده هو الأساسي',
  firstPrimary: 'كاشير أساسي (بالنت ومن غير نت)',
} as const;

export function DeviceRegistrationForm({
  devices,
  readiness,
  busy,
  disabled = false,
  submitLabel,
  layout,
  prominent = false,
  footer,
  onSubmit,
}: DeviceRegistrationFormProps) {
  const [label, setLabel] = useState(DEFAULT_DEVICE_LABEL);
  const [kind, setKind] = useState<DeviceKind>(() => defaultDeviceKind(devices));
  const [labelError, setLabelError] = useState<string | undefined>(undefined);
  const primary = activePrimaryDevice(devices);

  const options: Array<[DeviceKind, string]> = primary
    ? [
        ['secondary', KIND_TEXT.secondary],
        ['primary', KIND_TEXT.replacePrimary],
      ]
    : [
        ['primary', KIND_TEXT.firstPrimary],
        ['secondary', KIND_TEXT.secondary],
      ];

  const hint =
    primary && kind === 'secondary' ? (
      <>
        جهاز الكاشير الأساسي في الفرع ده هو «<bdi>{primary.label}</bdi>». الجهاز ده هيشتغل بالنت بس.
      </>
    ) : undefined;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = label.trim();
    if (trimmed === '') {
      setLabelError(OWNER_INLINE_MESSAGES.deviceLabel);
      return;
    }
    setLabelError(undefined);
    onSubmit({ label: trimmed, kind });
  };

  return (
    <>
      {readiness.blockers.includes('webCrypto') && <Notice tone="error">{DEVICE_MESSAGES.noWebCrypto}</Notice>}
      {readiness.blockers.includes('indexedDb') && <Notice tone="error">{DEVICE_MESSAGES.noIndexedDb}</Notice>}
      {readiness.canRegister && readiness.warnServiceWorker && (
        <Notice tone="warning">{DEVICE_MESSAGES.noServiceWorker}</Notice>
      )}
      <form className={layout === 'inline' ? 'inline-form' : 'stack'} noValidate onSubmit={submit}>
        <Field
          id="dev-label"
          label="اسم الجهاز"
          value={label}
          maxLength={DEVICE_LABEL_MAX}
          autoComplete="off"
          error={labelError}
          onChange={(event) => {
            setLabel(event.target.value);
            setLabelError(undefined);
          }}
        />
        <Field id="dev-kind" label="النوع" hint={hint}>
          <select
            id="dev-kind"
            value={kind}
            aria-describedby={hint ? 'dev-kind-hint' : primary && kind === 'primary' ? 'dev-kind-warning' : undefined}
            onChange={(event) => setKind(event.target.value === 'primary' ? 'primary' : 'secondary')}
          >
            {options.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </select>
        </Field>
        {primary && kind === 'primary' && (
          <div id="dev-kind-warning">
            <Notice tone="warning">
              «<bdi>{primary.label}</bdi>» هيبقى جهاز فرعي ومش هيبيع من غير نت. لو عليه عمليات لسه متزامنتش، زامنها الأول.
            </Notice>
          </div>
        )}
        <Button
          type="submit"
          variant={prominent ? 'primary' : 'secondary'}
          block={prominent}
          busy={busy}
          disabled={disabled || !readiness.canRegister}
        >
          {submitLabel}
        </Button>
      </form>
      {footer}
    </>
  );
}
