import { useCallback, useReducer } from 'react';
import { useCopy } from '../../copy/CopyProvider';
import { LanguageToggle } from '../../copy/LanguageToggle';
import type { AppState, DeviceSettings } from '../../platform/ipc-contract';
import { RecoveryScreen } from '../../screens/RecoveryScreen';
import { Button } from '@morvat/web/components/Button';
import { NativeScreen } from '../../screens/NativeScreen';
import type { SetupWizardProps } from '../services';
import { BranchStep } from './steps/BranchStep';
import { ChecksStep } from './steps/ChecksStep';
import { DataStep } from './steps/DataStep';
import type { EnqueueTestPrint } from '../../screens/PrinterFields';
import { PrinterStep } from './steps/PrinterStep';
import { ReadyStep } from './steps/ReadyStep';
import { RegisterStep } from './steps/RegisterStep';
import { SignInStep } from './steps/SignInStep';
import { initialWizard, SETUP_STEPS, STEP_LABEL, wizardReducer } from './wizard';

export interface SetupWizardFrameProps extends SetupWizardProps {
  enqueueTestPrint: EnqueueTestPrint;
}

/**
 * The first-run setup. It stays on screen until its last step even after the activation exists; the
 * activated state is handed to the shell at once (so a language switch keeps it), and the POS opens
 * only from the last step.
 */
export function SetupWizard({ deps, state, onStateChange, onFinished, enqueueTestPrint }: SetupWizardFrameProps) {
  const { t } = useCopy();
  const [wizard, dispatch] = useReducer(wizardReducer, initialWizard);

  const onActivated = useCallback((activated: AppState) => onStateChange(activated), [onStateChange]);
  const onPrinterSaved = (settings: DeviceSettings) => onStateChange({ ...state, settings });

  // An activation whose store did not open cannot sell and cannot take the branch data: retrying the
  // download would only fail until a restart. Hand over to the recovery screen instead.
  if (wizard.activated && wizard.activated.database.status !== 'ok') {
    return <RecoveryScreen ipc={deps.ipc} database={wizard.activated.database} />;
  }

  const step = wizard.step;
  const props = { deps, wizard, dispatch };
  const canGoBack = step === 'branch' || (step === 'register' && wizard.device === null);
  return (
    <NativeScreen
      title={step === 'ready' ? t.readyTitle : t.setupTitle}
      actions={<LanguageToggle ipc={deps.ipc} state={state} onChange={onStateChange} />}
    >
      <ol className="native-steps" aria-label={t.setupTitle}>
        {SETUP_STEPS.map((s) => (
          <li key={s} aria-current={s === step ? 'step' : undefined}>
            {t[STEP_LABEL[s]]}
          </li>
        ))}
      </ol>
      {step === 'checks' && <ChecksStep {...props} />}
      {step === 'sign_in' && <SignInStep {...props} />}
      {step === 'branch' && <BranchStep {...props} />}
      {step === 'register' && <RegisterStep key={wizard.branch?.branchId} {...props} onActivated={onActivated} />}
      {step === 'download' && <DataStep {...props} />}
      {step === 'printer' && <PrinterStep {...props} enqueueTestPrint={enqueueTestPrint} onSaved={onPrinterSaved} />}
      {step === 'ready' && wizard.activated && <ReadyStep activated={wizard.activated} onFinished={onFinished} />}
      {canGoBack && (
        <Button variant="quiet" onClick={() => dispatch({ type: 'back' })}>
          {t.back}
        </Button>
      )}
    </NativeScreen>
  );
}
