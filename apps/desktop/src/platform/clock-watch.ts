import type { Ipc } from './ipc';

export const CLOCK_WATCH_INTERVAL_MS = 60_000;

/**
 * Keeps the clock-trust flag current between API answers: offline there are none, and a clock set
 * back during a long outage would otherwise go unnoticed until a restart. The first read comes one
 * interval after the start (the boot has just set the flag). At most one read is in flight: ticks
 * that come while one runs are skipped. A failed read never changes the flag.
 */
export function startClockWatch(
  ipc: Ipc,
  setClockTrusted: (trusted: boolean) => void,
  interval: number = CLOCK_WATCH_INTERVAL_MS,
): () => void {
  let reading = false;
  const timer = setInterval(() => {
    if (reading) return;
    reading = true;
    ipc.invoke('app_state', {}).then(
      (state) => {
        reading = false;
        setClockTrusted(state.clock_trusted);
      },
      (error: unknown) => {
        reading = false;
        console.error('[shell] clock check failed', error);
      },
    );
  }, interval);
  return () => clearInterval(timer);
}
