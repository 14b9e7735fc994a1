import { useCallback, useEffect, useState } from 'react';
import type { CopyKey } from '../../../copy/copy';
import { useCopy } from '../../../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { StatusPill } from '@morvat/web/components/StatusPill';
import { canContinue, runReadinessChecks, type ReadinessCheck } from '../setup-actions';
import { useStepRun } from '../use-step-run';
import type { StepProps } from './step-props';

const CHECK_LABEL: Record<ReadinessCheck['id'], CopyKey> = {
  storage: 'checkStorage',
  network: 'checkNetwork',
  disk: 'checkDisk',
  printing: 'checkPrinting',
};

export function ChecksStep({ deps, dispatch }: StepProps) {
  const { t } = useCopy();
  const { busy, run, mounted } = useStepRun();
  const [checks, setChecks] = useState<ReadinessCheck[] | null>(null);

  const check = useCallback(
    () =>
      void run(async () => {
        const found = await runReadinessChecks(deps);
        if (mounted()) setChecks(found);
      }),
    [deps, run, mounted],
  );
  useEffect(check, [check]);

  if (busy || checks === null) return <p role="status">{t.checking}</p>;
  return (
    <>
      <ul className="native-checks">
        {checks.map((item) => (
          <li key={item.id}>
            <span>{t[CHECK_LABEL[item.id]]}</span>
            {item.level === 'ok' || item.problem === null ? (
              <StatusPill tone="good">{t.checkOk}</StatusPill>
            ) : (
              <Notice tone={item.level === 'blocker' ? 'error' : 'warning'}>{t[item.problem]}</Notice>
            )}
          </li>
        ))}
      </ul>
      {canContinue(checks) ? (
        <Button variant="primary" onClick={() => dispatch({ type: 'checks_passed' })}>
          {t.continue}
        </Button>
      ) : (
        <Button onClick={check}>{t.retry}</Button>
      )}
    </>
  );
}
