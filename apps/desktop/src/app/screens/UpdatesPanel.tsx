import { useEffect, useRef, useState } from 'react';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { fill } from '../../copy/copy';
import { useCopy } from '../../copy/CopyProvider';
import { errorText } from '../../copy/error-text';
import type { UpdateStatus } from '../../platform/ipc-contract';
import { useShell } from '../shell-context';

/**
 * The device menu's updates view: checks the channel when shown (and again when the language
 * changes), shows the release and its notes, and installs on one tap. The install waits while the POS
 * is sending orders or payments; on success the application closes and reopens, so nothing follows.
 */
export function UpdatesPanel() {
  const { updates, runtime, state } = useShell();
  const { t, language } = useCopy();
  const configured = state.updates_configured;
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!configured) return;
    let gone = false;
    updates.check().then(
      (result) => {
        if (gone) return;
        setStatus(result);
        setError(null);
      },
      (failure: unknown) => {
        if (!gone) setError(errorText(failure, t));
      },
    );
    return () => {
      gone = true;
    };
    // The copy changes exactly when the language does.
  }, [updates, configured, language, t]);

  if (!configured) return <Notice tone="info">{t.updatesNotConfigured}</Notice>;

  async function install() {
    setInstalling(true);
    setError(null);
    try {
      await runtime.ipc.invoke('update_install', {});
    } catch (failure) {
      if (!mounted.current) return;
      setError(errorText(failure, t));
      setInstalling(false);
    }
  }

  const busy = runtime.platform.isBusy();
  const available = status?.available ?? null;
  return (
    <div className="stack updates-panel">
      {!status && !error && <p className="native-note" role="status">{t.updatesChecking}</p>}
      {status && !available && <p>{t.upToDate}</p>}
      {available && (
        <>
          <p className="updates-version">{fill(t.updateAvailable, { version: available.version })}</p>
          {available.notes ? (
            <p className="updates-notes" dir="auto">
              {available.notes}
            </p>
          ) : null}
          {busy && <Notice tone="warning">{t.installBusy}</Notice>}
          {installing && (
            <p className="native-note" role="status">
              {t.installing}
            </p>
          )}
          <Button variant="primary" disabled={busy} busy={installing} onClick={() => void install()}>
            {t.install}
          </Button>
        </>
      )}
      {error && <Notice tone="error">{error}</Notice>}
    </div>
  );
}
