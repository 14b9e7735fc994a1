import { useEffect } from 'react';
import { getPlatform } from '../../../platform/platform.ts';

/**
 * While orders or payments are still being sent: the platform is told (a shell then refuses to
 * close the window or install an update) and the browser asks before the page is left.
 */
export function useBeforeUnloadWarning(active: boolean): void {
  useEffect(() => {
    getPlatform().setBusy(active);
    if (!active) return undefined;
    const warn = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      // Chromium 102 asks only when returnValue is set.
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', warn);
    return () => window.removeEventListener('beforeunload', warn);
  }, [active]);

  useEffect(() => () => getPlatform().setBusy(false), []);
}
