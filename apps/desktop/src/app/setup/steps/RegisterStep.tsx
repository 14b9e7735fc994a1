import type { DeviceDto, DeviceKind } from '@morvat/domain/contracts/devices';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useCopy } from '../../../copy/CopyProvider';
import type { AppState } from '../../../platform/ipc-contract';
import { Button } from '@morvat/web/components/Button';
import { Field } from '@morvat/web/components/Field';
import { Notice } from '@morvat/web/components/Notice';
import { activate, loadActivePrimary, promoteDevice, registerDevice } from '../setup-actions';
import { useStepRun } from '../use-step-run';
import type { StepProps } from './step-props';

export const DEVICE_LABEL_MAX = 40;

export interface RegisterStepProps extends StepProps {
  /** Called with the answer of activation_set, right after the wizard was told. */
  onActivated: (state: AppState) => void;
}

/**
 * Registers this install as a device of the chosen branch and activates it. A device registered in
 * this setup is never registered again: a retry only repeats the promotion or the activation.
 */
export function RegisterStep({ deps, wizard, dispatch, onActivated }: RegisterStepProps) {
  const { t } = useCopy();
  const { busy, error, run, mounted } = useStepRun();
  const branch = wizard.branch!;
  const [label, setLabel] = useState(wizard.device?.label ?? '');
  const [labelMissing, setLabelMissing] = useState(false);
  const [primaryLabel, setPrimaryLabel] = useState<string | null>(null);
  const [promoteAsked, setPromoteAsked] = useState(false);
  // Updated the moment a registration answers, before the screen redraws, so a primary lookup that
  // answers late can never name this very device as the branch's other primary.
  const device = useRef<DeviceDto | null>(wizard.device);
  const shownBranch = useRef(branch.branchId);
  shownBranch.current = branch.branchId;

  useEffect(() => {
    let live = true;
    const branchId = branch.branchId;
    loadActivePrimary(deps, branchId).then(
      (found) => {
        if (!live || !found || device.current !== null || shownBranch.current !== branchId) return;
        setPrimaryLabel(found.label);
        dispatch({ type: 'primary_exists' });
      },
      // The back end refuses a second primary anyway, and the step then offers the same choice.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [deps, dispatch, branch.branchId]);

  const registered = wizard.device;
  const choosing = wizard.primaryExists && registered === null;
  const promotionPending = registered !== null && registered.kind === 'secondary' && promoteAsked;

  function submit(kind: DeviceKind, promote: boolean) {
    const name = label.trim();
    if (device.current === null && name === '') {
      setLabelMissing(true);
      return;
    }
    setLabelMissing(false);
    setPromoteAsked(promote);
    void run(async () => {
      let current = device.current;
      if (current === null) {
        const result = await registerDevice(deps, branch.branchId, name, kind);
        if (!mounted()) return;
        if (!result.ok) {
          if ('primaryExists' in result) {
            dispatch({ type: 'primary_exists' });
            return;
          }
          throw result.error;
        }
        current = result.value;
        device.current = current;
        dispatch({ type: 'registered', device: current });
      }
      if (promote && current.kind !== 'primary') {
        const promoted = await promoteDevice(deps, current);
        if (!mounted()) return;
        if (!promoted.ok) throw promoted.error;
        current = promoted.value;
        device.current = current;
        dispatch({ type: 'registered', device: current });
      }
      const activated = await activate(deps, branch, current);
      if (!mounted()) return;
      if (!activated.ok) throw activated.error;
      dispatch({ type: 'activated', state: activated.value });
      onActivated(activated.value);
    });
  }

  function onSubmit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (choosing) {
      dispatch({ type: 'use_secondary' });
      submit('secondary', false);
    } else {
      submit(wizard.kind, promotionPending);
    }
  }

  const mainText = choosing ? t.registerSecondary : error ? t.retry : t.register;
  return (
    <form className="stack" noValidate onSubmit={onSubmit}>
      <p>
        <strong>
          <bdi>{branch.branchName}</bdi>
        </strong>{' '}
        · <bdi>{branch.cafeName}</bdi>
      </p>
      <Field
        label={t.deviceLabel}
        hint={t.deviceLabelHint}
        maxLength={DEVICE_LABEL_MAX}
        value={registered ? registered.label : label}
        disabled={registered !== null}
        onChange={(event) => {
          setLabel(event.target.value);
          setLabelMissing(false);
        }}
        error={labelMissing ? t.deviceLabelRequired : undefined}
      />
      {wizard.primaryExists && (
        <Notice tone="warning">
          <strong>{primaryLabel !== null ? <Isolated template={t.primaryExistsNamed} label={primaryLabel} /> : t.primaryExistsTitle}</strong>{' '}
          {t.primaryExistsBody}
        </Notice>
      )}
      {promotionPending && <Notice tone="warning">{t.registeredNotPrimary}</Notice>}
      {error && <Notice tone="error">{error}</Notice>}
      <div className="native-actions">
        <Button type="submit" variant="primary" busy={busy}>
          {mainText}
        </Button>
        {choosing && (
          <Button disabled={busy} onClick={() => submit('secondary', true)}>
            {t.registerAsPrimary}
          </Button>
        )}
        {promotionPending && (
          <Button disabled={busy} onClick={() => submit('secondary', false)}>
            {t.continueSecondary}
          </Button>
        )}
      </div>
    </form>
  );
}

/** A text with its {label} placeholder filled by a name from data, isolated for bidirectional display. */
function Isolated({ template, label }: { template: string; label: string }) {
  const [before = '', after = ''] = template.split('{label}');
  return (
    <>
      {before}
      <bdi>{label}</bdi>
      {after}
    </>
  );
}
