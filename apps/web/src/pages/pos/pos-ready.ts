import { createContext, useContext, useEffect } from 'react';

/**
 * Lets a hosting shell keep its start splash up until the POS shows a real screen. A plain web
 * page provides no callback, so nothing is told. The callback may be called more than once: the
 * shell's release of its splash is idempotent.
 */
export const PosReadyContext = createContext<(() => void) | null>(null);

export function usePosReady(ready: boolean): void {
  const onReady = useContext(PosReadyContext);
  useEffect(() => {
    if (ready) onReady?.();
  }, [ready, onReady]);
}
