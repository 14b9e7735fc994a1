import { useCallback, useEffect, useRef, useState } from 'react';

export const STATUS_TTL_MS = 4000;

export interface StatusNotice {
  id: number;
  text: string;
}

export interface Notices {
  error: unknown;
  setError: (error: unknown) => void;
  status: StatusNotice | null;
  notify: (text: string) => void;
  clearStatus: () => void;
}

/**
 * One error, shown until the cashier acts, and one transient status that clears 4 s after the last
 * notify. Each status gets a new id, so a repeated text is announced again.
 */
export function useNotices(): Notices {
  const [error, setErrorState] = useState<unknown>(null);
  const [status, setStatus] = useState<StatusNotice | null>(null);
  const nextId = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const notify = useCallback((text: string) => {
    nextId.current += 1;
    setStatus({ id: nextId.current, text });
    stopTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus(null);
    }, STATUS_TTL_MS);
  }, []);

  const clearStatus = useCallback(() => {
    stopTimer();
    setStatus(null);
  }, []);

  // A function given as the error is stored as a value, never called as an updater.
  const setError = useCallback((next: unknown) => setErrorState(() => next), []);

  useEffect(() => stopTimer, []);

  return { error, setError, status, notify, clearStatus };
}
