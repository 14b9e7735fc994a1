import { useCopy } from '../../../copy/CopyProvider';
import type { AppState } from '../../../platform/ipc-contract';
import { Button } from '@morvat/web/components/Button';

export function ReadyStep({ activated, onFinished }: { activated: AppState; onFinished: (state: AppState) => void }) {
  const { t, language } = useCopy();
  return (
    <>
      <p>{t.readyBody}</p>
      <Button variant="primary" onClick={() => onFinished({ ...activated, settings: { ...activated.settings, language } })}>
        {t.openPos}
      </Button>
    </>
  );
}
