import { useSyncExternalStore } from 'react';
import type { Ipc } from '../platform/ipc';
import type { AvailableUpdate, UpdateStatus } from '../platform/ipc-contract';
import type { UpdateWatch as UpdateWatchPort } from './services';

/** From the start of the watch to the first background check. */
export const FIRST_CHECK_DELAY_MS = 20_000;
/** Between background checks, counted from the start (not from the first check). */
export const RECHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;

/**
 * Finds new versions in the background so the cashier hears of one without opening the menu. It only
 * finds them: installing stays a tap in the updates panel. A failed background check (an offline café)
 * is a console warning and nothing else; the last known result stays.
 *
 * Invariant: listeners hear of a change of the available version only (a new version, or none after
 * one); the same version with other notes is not a change.
 */
export class UpdateWatch implements UpdateWatchPort {
  private available: AvailableUpdate | null = null;
  private readonly listeners = new Set<() => void>();
  private timers: { once: ReturnType<typeof setTimeout>; every: ReturnType<typeof setInterval> } | null = null;

  constructor(
    private readonly ipc: Ipc,
    /** Whether the build has an update channel; fixed for the life of the watch. */
    readonly configured: boolean,
  ) {}

  /** Sets both timers at the same moment; answers the stop function (a no-op without a channel). */
  start = (): (() => void) => {
    if (!this.configured) return () => undefined;
    this.stop();
    const background = () => {
      this.check().catch((failure: unknown) => console.warn('[updates]', failure));
    };
    this.timers = { once: setTimeout(background, FIRST_CHECK_DELAY_MS), every: setInterval(background, RECHECK_INTERVAL_MS) };
    return this.stop;
  };

  stop = (): void => {
    if (!this.timers) return;
    clearTimeout(this.timers.once);
    clearInterval(this.timers.every);
    this.timers = null;
  };

  /** Asks the channel, publishes what it offers and answers the whole status; a failure rejects. */
  check = async (): Promise<UpdateStatus> => {
    const status = await this.ipc.invoke('update_check', {});
    this.publish(status.available);
    return status;
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  snapshot = (): AvailableUpdate | null => this.available;

  private publish(next: AvailableUpdate | null): void {
    if ((next?.version ?? null) === (this.available?.version ?? null)) return;
    this.available = next;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The watch's available update; the component renders again whenever the watch publishes. */
export function useAvailableUpdate(watch: UpdateWatchPort): AvailableUpdate | null {
  return useSyncExternalStore(watch.subscribe, watch.snapshot);
}
