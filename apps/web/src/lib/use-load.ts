import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useRequestGuard } from './use-request-guard.ts';

export interface LoadState<T> {
  data: T | null;
  setData: (data: T | null | ((previous: T | null) => T | null)) => void;
  loading: boolean;
  error: unknown;
  reload: () => void;
}

/**
 * Loads on mount and whenever `key` changes; `reload()` loads again with the latest fetcher.
 * Only the newest load writes state, and nothing is written after unmount. A reload keeps the data
 * on screen; a new key first clears it; a failure keeps the previous data beside the error.
 */
export function useLoad<T>(fetcher: () => Promise<T>, key: unknown): LoadState<T> {
  const [data, setData] = useState<T | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);
  const guard = useRequestGuard();
  const fetcherRef = useRef(fetcher);
  useLayoutEffect(() => {
    fetcherRef.current = fetcher;
  });

  const load = useCallback(() => {
    const isCurrent = guard();
    setLoading(true);
    setError(null);
    let pending: Promise<T>;
    try {
      pending = fetcherRef.current();
    } catch (cause) {
      pending = Promise.reject(cause);
    }
    pending.then(
      (value) => {
        if (!isCurrent()) return;
        setData(() => value);
        setLoading(false);
      },
      (cause: unknown) => {
        if (!isCurrent()) return;
        setError(cause ?? new Error('load failed'));
        setLoading(false);
      },
    );
  }, [guard]);

  useEffect(() => {
    setData(null);
    load();
  }, [key, load]);

  return { data, setData, loading, error, reload: load };
}
