import { useCopy } from '../../../copy/CopyProvider';
import { Notice } from '@morvat/web/components/Notice';
import { SignInForm } from '../../screens/SignInForm';
import { loadBranchChoices } from '../setup-actions';
import { useStepRun } from '../use-step-run';
import type { StepProps } from './step-props';

/** A failed branch load keeps the owner here; the next sign-in loads again. */
export function SignInStep({ deps, dispatch }: StepProps) {
  const { t } = useCopy();
  const { error, run, mounted } = useStepRun();
  return (
    <>
      <h2>{t.signInTitle}</h2>
      <SignInForm
        deps={deps}
        onSignedIn={() =>
          void run(async () => {
            const branches = await loadBranchChoices(deps);
            if (mounted()) dispatch({ type: 'signed_in', branches });
          })
        }
      />
      {error && <Notice tone="error">{error}</Notice>}
    </>
  );
}
