import { useCopy } from '../../../copy/CopyProvider';
import type { AppState } from '../../../platform/ipc-contract';
import { Button } from '../../../ui/Button';

export function ReadyStep({ activated, onFinished }: { activated: AppState; onFinished: (state: AppState) => void }) {
  const { t } = useCopy();
  return (
    <>
      <p>{t.readyBody}</p>
      <Button variant="primary" onClick={() => onFinished(activated)}>
        {t.openPos}
      </Button>
    </>
  );
}
