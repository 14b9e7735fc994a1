import { useState } from 'react';
import { Button } from '@morvat/web/components/Button';
import { fill } from '../copy/copy';
import { useCopy } from '../copy/CopyProvider';
import { useShell } from './shell-context';
import { useAvailableUpdate } from './update-watch';

/**
 * Announces a version the update watch found, in the shell's notice stack (never over the POS).
 * "Later" hides it for that version only, in memory, for the life of the activated shell.
 */
export function UpdateBanner() {
  const { updates, openUpdates } = useShell();
  const { t } = useCopy();
  const available = useAvailableUpdate(updates);
  const [dismissed, setDismissed] = useState<string | null>(null);
  if (!available || available.version === dismissed) return null;
  return (
    <div className="notice info update-banner">
      <span>{fill(t.updateReady, { version: available.version })}</span>
      <Button variant="primary" onClick={openUpdates}>
        {t.updateOpen}
      </Button>
      <Button variant="quiet" onClick={() => setDismissed(available.version)}>
        {t.updateLater}
      </Button>
    </div>
  );
}
