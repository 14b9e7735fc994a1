// The guest activity as the workspace mounts it: the poll, the banner above the receipt strip, the
// "guest" overlay's sheet, the chime, and the folding of what the actions return into the
// workspace's orders and table sessions. It renders nothing, and nothing polls, without access.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import { fetchBranchOrders, fetchTableSessions } from '../../../api/guest-activity.ts';
import { GUEST_COPY } from '../guest-activity-copy.ts';
import { armGuestAlertAudio, playGuestAlert, readMuted, writeMuted } from '../guest-alert.ts';
import {
  buildAlerts,
  foldGuestOrders,
  guestDraftsOf,
  hasGuestAccess,
  takeFreshAlerts,
  upsertOrder,
  type GuestAccess,
} from '../guest-activity-view.ts';
import { useGuestActivity } from '../hooks/useGuestActivity.ts';
import { useGuestRequestActions } from '../hooks/useGuestRequestActions.ts';
import type { PosOverlay } from './PosDialogs.tsx';
import type { GuestActivityEntry } from './PosShell.tsx';
import { GuestActivityBanner } from './GuestActivityBanner.tsx';
import { GuestActivitySheet } from './GuestActivitySheet.tsx';

/**
 * What the page session remembers of the alerts: the keys that already sounded and the banner
 * lines dismissed. Kept outside the component, so a lock and an unlock neither chime again for a
 * call already heard nor bring back a dismissed line.
 */
export interface GuestAlertMemory {
  seen: Set<string>;
  dismissed: Set<string>;
}

const pageAlertMemory: GuestAlertMemory = { seen: new Set(), dismissed: new Set() };

export interface PosGuestActivityProps {
  device: { branchId: string; deviceId: string | null };
  online: boolean;
  access: GuestAccess;
  floor: { tables: readonly TableDto[]; tableSessions: readonly TableSessionDto[]; orders: readonly OrderDto[] };
  catalog: CatalogDto | null;
  refreshCatalog: () => Promise<void>;
  overlay: PosOverlay;
  setOverlay: (overlay: PosOverlay) => void;
  setOrders: Dispatch<SetStateAction<OrderDto[]>>;
  setTableSessions: Dispatch<SetStateAction<TableSessionDto[]>>;
  notify: (text: string) => void;
  /** The page session's alert memory; tests give their own. */
  memory?: GuestAlertMemory;
}

/** The top bar's bell entry, only while guest activity is on. */
export function guestEntryFor(access: GuestAccess, setOverlay: (overlay: PosOverlay) => void): GuestActivityEntry | undefined {
  return hasGuestAccess(access) ? { onOpen: () => setOverlay('guest') } : undefined;
}

export function PosGuestActivity(props: PosGuestActivityProps) {
  if (!hasGuestAccess(props.access)) return null;
  return <GuestActivity {...props} />;
}

function GuestActivity({
  device,
  online,
  access,
  floor,
  catalog,
  refreshCatalog,
  overlay,
  setOverlay,
  setOrders,
  setTableSessions,
  notify,
  memory = pageAlertMemory,
}: PosGuestActivityProps) {
  const { branchId, deviceId } = device;
  const activity = useGuestActivity({ branchId, online, access });
  const [muted, setMuted] = useState(readMuted);
  const mutedRef = useRef(muted);
  mutedRef.current = muted;
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(() => new Set(memory.dismissed));
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => armGuestAlertAudio(), []);

  // Background re-reads: their failures are silent.
  const refreshTableSessions = useCallback(async () => {
    try {
      const sessions = await fetchTableSessions(branchId);
      if (mounted.current) setTableSessions(sessions);
    } catch {
      // the next re-read or reload brings them
    }
  }, [branchId, setTableSessions]);

  const refreshOrders = useCallback(() => {
    void (async () => {
      try {
        const fetched = await fetchBranchOrders(branchId);
        if (mounted.current) setOrders((orders) => foldGuestOrders(orders, fetched));
      } catch {
        // the next re-read or reload brings them
      }
      await refreshTableSessions();
    })();
  }, [branchId, setOrders, refreshTableSessions]);

  const onDraft = useCallback(
    (order: OrderDto) => {
      setOrders((orders) => upsertOrder(orders, order));
      // Accepting attached the draft to the table's session, or opened one.
      void refreshTableSessions();
    },
    [setOrders, refreshTableSessions],
  );

  const onConfirmed = useCallback(
    (order: OrderDto) => {
      setOrders((orders) => upsertOrder(orders, order));
      notify(GUEST_COPY.draftDone);
    },
    [setOrders, notify],
  );

  const actions = useGuestRequestActions({
    branchId,
    deviceId,
    online,
    refreshCatalog,
    catalog,
    removeCall: activity.removeCall,
    removeRequest: activity.removeRequest,
    refreshOrders,
    onDraft,
    onConfirmed,
  });

  // A request that left the poll while being accepted was decided; if by this device, its draft
  // is on the server.
  const { attempted, forgetAttempted } = actions;
  useEffect(() => {
    const live = new Set(activity.live.requests.map((r) => r.id));
    const gone = [...attempted].filter((id) => !live.has(id));
    if (gone.length === 0) return;
    forgetAttempted(gone);
    refreshOrders();
  }, [activity.live.requests, attempted, forgetAttempted, refreshOrders]);

  const drafts = useMemo(() => guestDraftsOf(floor.orders, floor.tableSessions), [floor.orders, floor.tableSessions]);
  const alerts = useMemo(() => buildAlerts(activity.live, drafts, floor.tables), [activity.live, drafts, floor.tables]);

  useEffect(() => {
    if (takeFreshAlerts(alerts, memory.seen)) playGuestAlert(mutedRef.current);
  }, [alerts, memory]);

  const toggleMuted = useCallback(() => {
    const next = !mutedRef.current;
    writeMuted(next);
    setMuted(next);
  }, []);

  const dismiss = useCallback(
    (key: string) => {
      memory.dismissed.add(key);
      setDismissed(new Set(memory.dismissed));
    },
    [memory],
  );

  const openSheet = useCallback(() => setOverlay('guest'), [setOverlay]);
  const closeSheet = useCallback(() => setOverlay(null), [setOverlay]);
  const openChecks = useCallback(() => setOverlay('orders'), [setOverlay]);

  if (overlay === 'guest') {
    return (
      <GuestActivitySheet
        live={activity.live}
        drafts={drafts}
        tables={floor.tables}
        catalog={catalog}
        online={online}
        actions={actions}
        muted={muted}
        onToggleMuted={toggleMuted}
        onOpenChecks={openChecks}
        onClose={closeSheet}
      />
    );
  }
  return <GuestActivityBanner alerts={alerts} dismissed={dismissed} offline={!online} onOpen={openSheet} onDismiss={dismiss} />;
}
