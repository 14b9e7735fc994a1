import { useCallback, useEffect } from 'react';
import { useCopy } from '../../../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { downloadBranchData } from '../setup-actions';
import { useStepRun } from '../use-step-run';
import type { StepProps } from './step-props';

/** The branch snapshot the POS starts from offline. There is no other way out of this step. */
export function DataStep({ deps, wizard, dispatch }: StepProps) {
  const { t } = useCopy();
  const { busy, error, setError, run, mounted } = useStepRun();
  const branchId = wizard.branch!.branchId;

  const download = useCallback(
    () =>
      void run(async () => {
        try {
          await downloadBranchData(deps, branchId);
        } catch (failure) {
          console.error('[setup] branch data download failed', failure);
          setError(failure);
          return;
        }
        if (mounted()) dispatch({ type: 'data_ready' });
      }),
    [deps, branchId, dispatch, run, setError, mounted],
  );
  useEffect(download, [download]);

  if (busy || error === null) return <p role="status">{t.downloadTitle}</p>;
  return (
    <>
      <Notice tone="error">{t.downloadFail}</Notice>
      <Button variant="primary" onClick={download}>
        {t.retry}
      </Button>
    </>
  );
}
