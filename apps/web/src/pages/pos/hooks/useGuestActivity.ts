/**
 * The background poll of the branch's open calls and pending requests, and what of them is live.
 *
 * The poll runs only while guest activity is on, the POS is online, the page is visible and the
 * poll has not been stopped; each time these become true it reads at once with a fresh failure
 * count. Invariants: at most one read is outstanding (the next is scheduled only after an answer);
 * an answer that arrives after the conditions ended is ignored; a failure is silent and backs off;
 * a 403 stops the poll until guest activity turns off (which also drops the activity and its ETag).
 * Expiry follows the server's clock: "now" is the device's time of the last answer or re-check plus
 * the server offset learnt from `server_time`.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { GUEST_ACTIVITY_POLL_MS, type GuestActivityDto } from '@morvat/domain/contracts/guest-table';
import { ApiError } from '../../../api/client.ts';
import { fetchGuestActivity } from '../../../api/guest-activity.ts';
import {
  hasGuestAccess,
  liveActivityOf,
  nextExpiryCheck,
  nextPollDelay,
  sameLive,
  serverOffsetOf,
  type GuestAccess,
  type LiveActivity,
} from '../guest-activity-view.ts';

export interface GuestActivityOptions {
  branchId: string;
  online: boolean;
  access: GuestAccess;
  pollMs?: number;
  /** Uniform in [0, 1): the poll's jitter. */
  random?: () => number;
}

export interface GuestActivityState {
  live: LiveActivity;
  stopped: boolean;
  removeCall: (id: string) => void;
  removeRequest: (id: string) => void;
}

const pageVisible = () => typeof document === 'undefined' || document.visibilityState !== 'hidden';

export function useGuestActivity({
  branchId,
  online,
  access,
  pollMs = GUEST_ACTIVITY_POLL_MS,
  random = Math.random,
}: GuestActivityOptions): GuestActivityState {
  const on = hasGuestAccess(access);
  const [activity, setActivity] = useState<GuestActivityDto | null>(null);
  const [stopped, setStopped] = useState(false);
  const [visible, setVisible] = useState(pageVisible);
  // The device's time of the last answer or re-check; with the offset, the server's "now".
  const [checkedAt, setCheckedAt] = useState(() => Date.now());
  const etagRef = useRef<string | null>(null);
  const offsetRef = useRef(0);
  const randomRef = useRef(random);
  randomRef.current = random;

  useEffect(() => {
    const onChange = () => setVisible(pageVisible());
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  }, []);

  useEffect(() => {
    if (on) return;
    setActivity(null);
    setStopped(false);
    etagRef.current = null;
    offsetRef.current = 0;
  }, [on]);

  const polling = on && online && visible && !stopped;
  useEffect(() => {
    if (!polling) return undefined;
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let failures = 0;
    const controller = new AbortController();
    const read = async () => {
      try {
        const answer = await fetchGuestActivity(branchId, etagRef.current, controller.signal);
        if (cancelled) return;
        failures = 0;
        const now = Date.now();
        if (answer.changed) {
          etagRef.current = answer.etag;
          offsetRef.current = serverOffsetOf(answer.data.server_time, now);
          setActivity(answer.data);
        }
        setCheckedAt(now);
      } catch (error) {
        if (cancelled) return;
        if (error instanceof ApiError && error.status === 403) {
          setStopped(true);
          return;
        }
        // Silent: the top bar's pill already tells of the network.
        failures += 1;
      }
      timer = setTimeout(() => void read(), nextPollDelay(failures, pollMs, randomRef.current));
    };
    void read();
    return () => {
      cancelled = true;
      clearTimeout(timer);
      controller.abort();
    };
  }, [polling, branchId, pollMs]);

  const previous = useRef<LiveActivity | null>(null);
  const live = useMemo(() => {
    const next = liveActivityOf(activity, access, checkedAt + offsetRef.current);
    // The same items keep the same object, so the alerts are not rebuilt by a re-check.
    if (previous.current && sameLive(previous.current, next)) return previous.current;
    previous.current = next;
    return next;
  }, [activity, access.calls, access.requests, checkedAt]);

  useEffect(() => {
    const wait = nextExpiryCheck(live, checkedAt + offsetRef.current);
    if (wait === null) return undefined;
    const timer = setTimeout(() => setCheckedAt(Date.now()), wait);
    return () => clearTimeout(timer);
  }, [live, checkedAt]);

  const removeCall = useCallback((id: string) => {
    setActivity((current) => current && { ...current, calls: current.calls.filter((c) => c.id !== id) });
  }, []);
  const removeRequest = useCallback((id: string) => {
    setActivity((current) => current && { ...current, requests: current.requests.filter((r) => r.id !== id) });
  }, []);

  return { live, stopped, removeCall, removeRequest };
}
