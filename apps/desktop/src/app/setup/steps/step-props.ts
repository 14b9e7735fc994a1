import type { Dispatch } from 'react';
import type { SetupDeps } from '../setup-deps';
import type { WizardEvent, WizardState } from '../wizard';

export interface StepProps {
  deps: SetupDeps;
  wizard: WizardState;
  dispatch: Dispatch<WizardEvent>;
}
