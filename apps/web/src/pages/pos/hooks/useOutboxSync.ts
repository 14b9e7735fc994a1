// Whether the workspace is online, the counts of its outbox, and the one synchronisation worker
// that drains it.
//
// The screens show only counts, read by status from the store: the outbox keeps every command it
// ever held (accepted ones too), so a whole list after each sale would cost more with every sale
// of the device's life. The list is read only where a caller needs the items (closing a shift).
//
// Online is the POS's own judgement: the browser's online and offline events move it; while online,
// every tick and every transport failure the platform reports is tested with one short "/health"
// probe, and only a failed probe takes the POS offline. While offline against an unreachable back
// end, every tick reads "/health" and, once it answers, goes online and asks for a workspace reload.
// Reachable means one thing everywhere: "/health" answered 2xx with a JSON body. A captive portal's
// page or a proxy's error while the back end is down is no answer of the back end.
//
// One worker per workspace, made at the first synchronisation, so its guard against overlapping
// flushes holds across every trigger; one probe in flight, shared by everyone who asks meanwhile.

import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { countUnresolved, type OfflineStore, type OutboxCounts, type OutboxItem } from '@morvat/offline/offline-store';
import { SyncWorker } from '@morvat/offline/sync-worker';
import { api } from '../../../api/client.ts';
import { syncTransport } from '../../../api/sync-transport.ts';
import { onNetworkFailure } from '../../../platform/network-failure.ts';
import { SYNC_INTERVAL_MS } from '../pos-shared.ts';

export const HEALTH_PROBE_TIMEOUT_MS = 5000;

export interface OutboxSyncDeps {
  branchId: string;
  deviceId: string | null;
  storeRef: { readonly current: OfflineStore | null | undefined };
  /** The workspace's shared reload; asked for once the back end answers again after booting from the cache. */
  reloadRef: MutableRefObject<(() => unknown) | null | undefined>;
  /** Told how many commands a synchronisation got accepted. */
  onSynced(count: number): void;
}

export interface OutboxSync {
  online: boolean;
  setOnline(online: boolean): void;
  /** The branch's items without an owner's resolution, counted by status. */
  outboxCounts: OutboxCounts;
  refreshOutbox(): Promise<OutboxCounts | undefined>;
  /** Synchronises when it can; the items without a resolution as they then stand, in store order, or nothing without a store. */
  syncAndList(): Promise<OutboxItem[] | undefined>;
  syncNow(): void;
  reportNetworkFailure(): void;
}

const browserOnline = () => (typeof navigator === 'undefined' ? true : navigator.onLine !== false);

/** True only for a 2xx answer of "/health" with a JSON body; every other outcome is unreachable. */
export async function healthAnswers(timeoutMs?: number): Promise<boolean> {
  try {
    const body = await api('GET', '/health', undefined, timeoutMs === undefined ? {} : { timeoutMs });
    return body !== null && body !== undefined;
  } catch {
    return false;
  }
}

export function useOutboxSync(deps: OutboxSyncDeps): OutboxSync {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [online, setOnlineState] = useState(browserOnline);
  const onlineRef = useRef(online);
  const [outboxCounts, setOutboxCounts] = useState<OutboxCounts>({});
  const mounted = useRef(true);
  const worker = useRef<{ store: OfflineStore; worker: SyncWorker } | null>(null);
  const probe = useRef<Promise<boolean> | null>(null);

  const setOnline = useCallback((next: boolean) => {
    onlineRef.current = next;
    setOnlineState(next);
  }, []);

  const ops = useMemo(() => {
    const refreshOutbox = async (): Promise<OutboxCounts | undefined> => {
      const { storeRef, branchId } = depsRef.current;
      const store = storeRef.current;
      if (!store || !branchId) return undefined;
      const counts = await store.countOutbox(branchId);
      if (mounted.current) setOutboxCounts(counts);
      return counts;
    };

    const listOutbox = async (): Promise<OutboxItem[] | undefined> => {
      const { storeRef, branchId } = depsRef.current;
      const store = storeRef.current;
      if (!store || !branchId) return undefined;
      const items = (await store.listOutbox(branchId)).filter((item) => item.resolution == null);
      if (mounted.current) setOutboxCounts(countUnresolved(items));
      return items;
    };

    /** Pushes what it can, then reads the outbox back with `read`. */
    const syncThen = async <T>(read: () => Promise<T>): Promise<T> => {
      const { storeRef, branchId, deviceId } = depsRef.current;
      const store = storeRef.current;
      if (!store || !branchId || !deviceId || !browserOnline()) return read();
      if (worker.current?.store !== store) worker.current = { store, worker: new SyncWorker(store, syncTransport) };
      let synced = 0;
      try {
        synced = (await worker.current.worker.flush(branchId, deviceId)).synced;
      } catch {
        // The worker records push and lookup failures in the items; a store that fails here fails the read below.
      }
      const result = await read();
      if (synced > 0 && mounted.current) depsRef.current.onSynced(synced);
      return result;
    };

    const syncAndList = () => syncThen(listOutbox);

    const syncNow = () => {
      syncThen(refreshOutbox).catch(() => undefined);
    };

    const runProbe = (): Promise<boolean> => {
      probe.current ??= healthAnswers(HEALTH_PROBE_TIMEOUT_MS).then((reachable) => {
        probe.current = null;
        // Only a workspace still mounted and online, in a browser that still reports a network, goes offline.
        if (!reachable && mounted.current && onlineRef.current && browserOnline()) setOnline(false);
        return reachable;
      });
      return probe.current;
    };

    const reportNetworkFailure = () => {
      if (onlineRef.current && browserOnline()) void runProbe();
    };

    const tick = () => {
      if (!browserOnline()) return;
      if (onlineRef.current) {
        syncNow();
        void runProbe();
        return;
      }
      void healthAnswers().then((reachable) => {
        if (!reachable || !mounted.current || onlineRef.current) return;
        setOnline(true);
        depsRef.current.reloadRef.current?.();
      });
    };

    return { refreshOutbox, syncAndList, syncNow, reportNetworkFailure, tick };
  }, [setOnline]);

  useEffect(() => {
    mounted.current = true;
    const wentOnline = () => {
      setOnline(true);
      ops.syncNow();
    };
    const wentOffline = () => setOnline(false);
    window.addEventListener('online', wentOnline);
    window.addEventListener('offline', wentOffline);
    const unsubscribe = onNetworkFailure(ops.reportNetworkFailure);
    const timer = setInterval(ops.tick, SYNC_INTERVAL_MS);
    return () => {
      mounted.current = false;
      window.removeEventListener('online', wentOnline);
      window.removeEventListener('offline', wentOffline);
      unsubscribe();
      clearInterval(timer);
    };
  }, [ops, setOnline]);

  return {
    online,
    setOnline,
    outboxCounts,
    refreshOutbox: ops.refreshOutbox,
    syncAndList: ops.syncAndList,
    syncNow: ops.syncNow,
    reportNetworkFailure: ops.reportNetworkFailure,
  };
}
