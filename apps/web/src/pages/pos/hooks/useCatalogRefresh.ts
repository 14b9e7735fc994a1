import { useCallback, useEffect, useRef } from 'react';
import { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { ApiError, apiGetIfChanged } from '../../../api/client';
import { SYNC_INTERVAL_MS } from '../pos-shared';

export interface CatalogRefreshOptions {
  branchId: string;
  /** The workspace's own judgement of being online. */
  online: boolean;
  /** The workspace error: a refusal because an item is no longer sold asks for a refresh. */
  error: unknown;
  storeRef: { readonly current: OfflineStore | null | undefined };
  /** The ETag of the snapshot on screen, shared with the workspace load, which learns the first. */
  etagRef: { current: string | null };
  /** Applies a snapshot's catalogue, settings, floor and permissions (never orders, shift or outbox). */
  applyBootstrap: (snapshot: PosBootstrapDto) => void;
}

const browserOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

/**
 * Keeps the catalogue current while online: a conditional read of the branch snapshot every 30 s,
 * on window focus, when the page becomes visible and after a PRODUCT_UNAVAILABLE refusal.
 * Concurrent triggers share one request; a failure is silent and leaves the snapshot and its ETag
 * as they were, so the next trigger tries again.
 */
export function useCatalogRefresh({
  branchId,
  online,
  error,
  storeRef,
  etagRef,
  applyBootstrap,
}: CatalogRefreshOptions): { refreshCatalog: () => Promise<void> } {
  const inFlight = useRef<Promise<void> | null>(null);
  const onlineRef = useRef(online);
  onlineRef.current = online;
  const applyRef = useRef(applyBootstrap);
  applyRef.current = applyBootstrap;

  const refreshCatalog = useCallback((): Promise<void> => {
    if (!onlineRef.current || browserOffline()) return Promise.resolve();
    if (inFlight.current) return inFlight.current;
    const run = (async () => {
      try {
        const answer = await apiGetIfChanged<unknown>(`/v1/branches/${branchId}/bootstrap`, etagRef.current);
        if (!answer.changed) return;
        // Checked as the first load checks it: a malformed answer is a failed refresh (it throws
        // here), and the catalogue on screen stays.
        const snapshot = PosBootstrapDto.parse(answer.data);
        applyRef.current(snapshot);
        // Learnt only once applied: a snapshot that could not be applied is asked for again in full.
        etagRef.current = answer.etag;
        await storeRef.current?.saveBootstrap(branchId, snapshot);
      } catch {
        // The last snapshot stays; the back end still checks availability on every order.
      } finally {
        inFlight.current = null;
      }
    })();
    inFlight.current = run;
    return run;
  }, [branchId, etagRef, storeRef]);

  useEffect(() => {
    if (!online) return undefined;
    const timer = setInterval(() => void refreshCatalog(), SYNC_INTERVAL_MS);
    const onFocus = () => void refreshCatalog();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void refreshCatalog();
    };
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [online, refreshCatalog]);

  useEffect(() => {
    if (error instanceof ApiError && error.code === 'PRODUCT_UNAVAILABLE') void refreshCatalog();
  }, [error, refreshCatalog]);

  return { refreshCatalog };
}
