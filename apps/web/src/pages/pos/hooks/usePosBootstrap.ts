/**
 * Loading the workspace: the branch's snapshot, staff, orders, shift and floor from the back end,
 * or from the device's offline store when the back end cannot be reached. The counter is never
 * blocked by an unreachable back end while a cached snapshot exists.
 *
 * Invariants: applying a snapshot sets the catalogue, branch settings, floor and permissions only
 * (never orders, shift or outbox); a load started through the reload reference never runs twice at
 * once; `loading` ends after every load.
 */
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import type { z } from 'zod';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { OrderDto } from '@morvat/domain/contracts/orders';
import { ShiftDto } from '@morvat/domain/contracts/shifts';
import { PosStaffEntry, StaffSessionDto } from '@morvat/domain/contracts/staff';
import { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import { TableSessionDto, type TableDto, type ZoneDto } from '@morvat/domain/contracts/tables';
import { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { api, apiGetIfChanged } from '../../../api/client.ts';
import { member, validItems } from '../../../lib/valid-items.ts';
import { getPlatform } from '../../../platform/platform.ts';
import {
  guestAccessFor,
  guestFeaturesOf,
  NO_GUEST_FEATURES,
  type GuestAccess,
  type GuestFeatures,
} from '../guest-activity-view.ts';
import { isNetworkError, lockKey } from '../pos-shared.ts';
import type { SessionEnds } from '../session-ends.ts';
import { useCatalogRefresh } from './useCatalogRefresh.ts';

export type PosStaffOption = z.infer<typeof PosStaffEntry>;

export interface PosBootstrapDeps {
  branchId: string;
  deviceId: string | null;
  storeRef: MutableRefObject<OfflineStore | null>;
  reloadRef: MutableRefObject<(() => Promise<void>) | null>;
  refreshOutbox: () => unknown;
  syncNow: () => unknown;
  setOnline: (online: boolean) => void;
  setError: (error: unknown) => void;
  online: boolean;
  error: unknown;
  /** Where the request ending a session locked offline is tracked, so an unlock waits for it. */
  sessionEnds: SessionEnds;
}

export interface PosBootstrap {
  loading: boolean;
  staffList: PosStaffOption[];
  staffSession: StaffSessionDto | null;
  offlineGrant: SignedOfflineStaffGrant | null;
  deviceLocked: boolean;
  catalog: CatalogDto | null;
  branchName: string;
  receiptFooter: string;
  zones: ZoneDto[];
  tables: TableDto[];
  tableSessions: TableSessionDto[];
  orders: OrderDto[];
  activeShift: ShiftDto | null;
  permissions: string[];
  /** The branch's guest switches, and what of them this actor may see and act on. */
  guestFeatures: GuestFeatures;
  guestAccess: GuestAccess;
  setLoading: (loading: boolean) => void;
  setStaffSession: (session: StaffSessionDto | null) => void;
  setOfflineGrant: (grant: SignedOfflineStaffGrant | null) => void;
  setDeviceLocked: (locked: boolean) => void;
  setTableSessions: React.Dispatch<React.SetStateAction<TableSessionDto[]>>;
  setOrders: React.Dispatch<React.SetStateAction<OrderDto[]>>;
  setActiveShift: (shift: ShiftDto | null) => void;
  applyBootstrap: (snapshot: PosBootstrapDto) => void;
  /** Loads the workspace; during an unlock a failure is passed up instead of shown. */
  loadWorkspace: (duringUnlock?: boolean) => Promise<void>;
  refreshStaffList: () => Promise<void>;
  refreshCatalog: () => Promise<void>;
}

const EMPTY: never[] = [];

function parseOrNull<T>(schema: z.ZodType<T>, value: unknown): T | null {
  if (value === null || value === undefined) return null;
  const parsed = schema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

/** Reads that may fail without failing the load: their failure reads as the given fallback. */
async function orElse<T>(read: Promise<T>, fallback: T): Promise<T> {
  try {
    return await read;
  } catch {
    return fallback;
  }
}

export function usePosBootstrap(deps: PosBootstrapDeps): PosBootstrap {
  const { branchId, deviceId, storeRef, reloadRef, online, error } = deps;
  const [loading, setLoading] = useState(true);
  const [staffList, setStaffList] = useState<PosStaffOption[]>(EMPTY);
  const [staffSession, setStaffSession] = useState<StaffSessionDto | null>(null);
  const [offlineGrant, setOfflineGrant] = useState<SignedOfflineStaffGrant | null>(null);
  const [deviceLocked, setDeviceLocked] = useState(false);
  const [catalog, setCatalog] = useState<CatalogDto | null>(null);
  const [branchName, setBranchName] = useState('');
  const [receiptFooter, setReceiptFooter] = useState('');
  const [zones, setZones] = useState<ZoneDto[]>(EMPTY);
  const [tables, setTables] = useState<TableDto[]>(EMPTY);
  const [tableSessions, setTableSessions] = useState<TableSessionDto[]>(EMPTY);
  const [orders, setOrders] = useState<OrderDto[]>(EMPTY);
  const [activeShift, setActiveShiftState] = useState<ShiftDto | null>(null);
  const [permissions, setPermissions] = useState<string[]>(EMPTY);
  const [guestFeatures, setGuestFeatures] = useState<GuestFeatures>(NO_GUEST_FEATURES);
  const guestAccess = useMemo(() => guestAccessFor(guestFeatures, permissions), [guestFeatures, permissions]);
  const etagRef = useRef<string | null>(null);

  // The load reads its callbacks afresh each time, so a reload started by a timer sees today's.
  const depsRef = useRef(deps);
  useLayoutEffect(() => {
    depsRef.current = deps;
  });

  const applyBootstrap = useCallback((snapshot: PosBootstrapDto) => {
    setCatalog(snapshot.catalog);
    setBranchName(snapshot.branch.settings.name);
    setReceiptFooter(snapshot.branch.settings.receipt_footer ?? '');
    setZones(snapshot.zones);
    setTables(snapshot.tables);
    setPermissions(snapshot.permissions);
    setGuestFeatures(guestFeaturesOf(snapshot.branch));
  }, []);

  const setActiveShift = useCallback(
    (shift: ShiftDto | null) => {
      setActiveShiftState(shift);
      // Mirrored so that a reload without network shows the shift as it really is.
      storeRef.current?.saveActiveShift(branchId, shift).catch(() => undefined);
    },
    [branchId, storeRef],
  );

  const openStore = useCallback(async (): Promise<OfflineStore> => {
    if (storeRef.current) return storeRef.current;
    const store = await getPlatform().openOfflineStore();
    storeRef.current = store;
    return store;
  }, [storeRef]);

  const loadOnline = useCallback(
    async (store: OfflineStore, duringUnlock: boolean, locked: boolean) => {
      // The unlock already locked the owner session in its own transaction.
      if (deviceId && !duringUnlock) {
        await api('POST', `/v1/auth/branches/${branchId}/pos/${deviceId}/lock-owner`, {});
      }
      // A device locked while offline never told the back end: its staff session is still open
      // there and would reopen the counter without a PIN. End it now; only an unlock clears the flag.
      if (deviceId && locked) {
        await depsRef.current.sessionEnds.track(() => api('POST', `/v1/devices/${deviceId}/lock`, {}).catch(() => undefined));
      }
      const base = `/v1/branches/${branchId}`;
      const [boot, staff, session, orderList, shifts, sessions] = await Promise.all([
        apiGetIfChanged<unknown>(`${base}/bootstrap`, null),
        orElse(api<unknown>('GET', `${base}/pos-staff`).then((a) => validItems(PosStaffEntry, member(a, 'staff'))), EMPTY),
        orElse(api<unknown>('GET', '/v1/staff-session/me').then((a) => parseOrNull(StaffSessionDto, member(a, 'staff_session'))), null),
        orElse(api<unknown>('GET', `${base}/orders`).then((a) => validItems(OrderDto, member(a, 'orders'))), EMPTY),
        orElse(api<unknown>('GET', `${base}/shifts`).then((a) => validItems(ShiftDto, member(a, 'shifts'))), EMPTY),
        orElse(api<unknown>('GET', `${base}/table-sessions`).then((a) => validItems(TableSessionDto, member(a, 'table_sessions'))), EMPTY),
      ]);
      if (!boot.changed) throw new Error('bootstrap: 304 without If-None-Match');
      const snapshot = PosBootstrapDto.parse(boot.data);
      const shift = shifts.find((candidate) => candidate.status === 'open') ?? null;
      etagRef.current = boot.etag;
      applyBootstrap(snapshot);
      setStaffList(staff);
      setStaffSession(locked ? null : session);
      setOrders(orderList);
      setTableSessions(sessions);
      setActiveShiftState(shift);
      // The answer as received: a later cache load checks it again with today's rules. Written
      // while the workspace shows (a large menu takes a while to write); see loadWorkspace.
      const saved = Promise.all([store.saveBootstrap(branchId, boot.data), store.saveActiveShift(branchId, shift)]).then(
        () => undefined,
      );
      saved.catch(() => undefined); // awaited by the caller; not an unhandled rejection meanwhile
      return { saved };
    },
    [applyBootstrap, branchId, deviceId],
  );

  /** The workspace from the store alone; reports whether a cached snapshot was found. */
  const loadCache = useCallback(
    async (store: OfflineStore): Promise<boolean> => {
      const [cached, shift, stored] = await Promise.all([
        store.loadBootstrap(branchId),
        store.loadActiveShift(branchId),
        store.listOrders(branchId),
      ]);
      const snapshot = parseOrNull(PosBootstrapDto, cached);
      if (snapshot) applyBootstrap(snapshot);
      setActiveShiftState(parseOrNull(ShiftDto, shift));
      setOrders(validItems(OrderDto, stored));
      return snapshot !== null;
    },
    [applyBootstrap, branchId],
  );

  const loadWorkspace = useCallback(
    async (duringUnlock = false) => {
      const { setError, setOnline, refreshOutbox, syncNow } = depsRef.current;
      setError(null);
      let saved: Promise<void> | undefined;
      try {
        const store = await openStore();
        let locked = false;
        if (deviceId) {
          const [grant, flag] = await Promise.all([
            store.loadOfflineGrant(deviceId),
            store.getMeta(lockKey(deviceId)),
          ]);
          const valid = parseOrNull(SignedOfflineStaffGrant, grant);
          if (valid) setOfflineGrant(valid);
          locked = flag === true;
          setDeviceLocked(locked);
        }
        let wentOnline = false;
        if (navigator.onLine) {
          try {
            ({ saved } = await loadOnline(store, duringUnlock, locked));
            wentOnline = true;
          } catch (cause) {
            if (!isNetworkError(cause)) throw cause;
            if (!(await loadCache(store))) throw cause;
            // On the cache until the back end answers again; the banner says why.
            setOnline(false);
            setError(cause);
          }
        } else {
          await loadCache(store);
        }
        void Promise.resolve(refreshOutbox()).catch(() => undefined);
        if (wentOnline) void Promise.resolve(syncNow()).catch(() => undefined);
      } catch (cause) {
        if (duringUnlock) throw cause;
        depsRef.current.setError(cause);
      } finally {
        setLoading(false);
      }
      // The snapshot and shift are written after the workspace shows; a failed write fails the
      // load as before (shown, or passed up during an unlock).
      if (saved) {
        try {
          await saved;
        } catch (cause) {
          if (duringUnlock) throw cause;
          depsRef.current.setError(cause);
        }
      }
    },
    [deviceId, loadCache, loadOnline, openStore],
  );

  const refreshStaffList = useCallback(async () => {
    try {
      const answer = await api<unknown>('GET', `/v1/branches/${branchId}/pos-staff`);
      setStaffList(validItems(PosStaffEntry, member(answer, 'staff')));
    } catch {
      // The lock screen keeps its own retry.
    }
  }, [branchId]);

  // The first load, once per mounted workspace.
  const loadRef = useRef(loadWorkspace);
  useLayoutEffect(() => {
    loadRef.current = loadWorkspace;
  });
  useEffect(() => {
    void loadRef.current();
  }, []);

  // The shared reload: a reconnect and a health probe that both ask get one load.
  useEffect(() => {
    let running: Promise<void> | null = null;
    reloadRef.current = () => {
      running ??= loadRef.current().finally(() => {
        running = null;
      });
      return running;
    };
    return () => {
      reloadRef.current = null;
    };
  }, [reloadRef]);

  // A workspace that booted offline has no staff list; only the back end has one. A full reload
  // would replace the orders sold offline before they are synchronised, so only the list is read.
  const wasOnline = useRef(online);
  useEffect(() => {
    const cameBack = online && !wasOnline.current;
    wasOnline.current = online;
    if (cameBack && staffSession === null && staffList.length === 0) void refreshStaffList();
  }, [online, staffSession, staffList, refreshStaffList]);

  const { refreshCatalog } = useCatalogRefresh({
    branchId,
    online,
    error,
    storeRef,
    etagRef,
    applyBootstrap,
  });

  return {
    loading,
    staffList,
    staffSession,
    offlineGrant,
    deviceLocked,
    catalog,
    branchName,
    receiptFooter,
    zones,
    tables,
    tableSessions,
    orders,
    activeShift,
    permissions,
    guestFeatures,
    guestAccess,
    setLoading,
    setStaffSession,
    setOfflineGrant,
    setDeviceLocked,
    setTableSessions,
    setOrders,
    setActiveShift,
    applyBootstrap,
    loadWorkspace,
    refreshStaffList,
    refreshCatalog,
  };
}
