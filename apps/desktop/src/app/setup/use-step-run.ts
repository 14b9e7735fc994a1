import { useCallback, useEffect, useRef, useState } from 'react';
import { useCopy } from '../../copy/CopyProvider';
import { errorText } from '../../copy/error-text';

/**
 * The busy flag and the error of one step screen. `run` sets busy and clears the error, awaits the
 * task, shows a thrown failure as its sentence and clears busy. Once the screen is gone nothing is
 * set any more (`mounted()` is false). The failure itself is kept, so its sentence follows a language
 * switch.
 */
export function useStepRun() {
  const { t } = useCopy();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const mounted = useCallback(() => live.current, []);
  const setError = useCallback((error: unknown) => {
    if (live.current) setFailure(error === null ? null : { error });
  }, []);

  const run = useCallback(async (task: () => Promise<void>) => {
    setBusy(true);
    setFailure(null);
    try {
      await task();
    } catch (error) {
      if (live.current) setFailure({ error });
    } finally {
      if (live.current) setBusy(false);
    }
  }, []);

  return { busy, error: failure === null ? null : errorText(failure.error, t), setError, run, mounted };
}
