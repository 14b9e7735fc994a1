import { useCallback, useEffect, useRef } from 'react';

/**
 * Race-safe loading: `guard()` at the start of a load returns `isCurrent()`, true until a newer
 * `guard()` starts or the component unmounts. The counter moves on mount and on unmount too, so a
 * development double run of the effects still invalidates whatever was in flight.
 */
export function useRequestGuard(): () => () => boolean {
  const counter = useRef(0);
  useEffect(() => {
    counter.current += 1;
    return () => {
      counter.current += 1;
    };
  }, []);
  return useCallback(() => {
    counter.current += 1;
    const mine = counter.current;
    return () => counter.current === mine;
  }, []);
}
