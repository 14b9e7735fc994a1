/**
 * The cashier page: the composition root of the POS. It mounts one workspace per branch and device
 * and hands every part of the POS the state and setters it names. State lives in memory for the
 * life of the workspace; what must survive a reload lives in the offline store or page storage.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { Notice } from '../../components/Notice.tsx';
import { useBranchRef } from '../../lib/branch-ref.ts';
import { CommandAttempts } from '../../lib/command-id.ts';
import { userMessage } from '../../lib/messages.ts';
import { accessGateOf } from './access-gate.ts';
import { BackgroundOpsBar } from './components/BackgroundOpsBar.tsx';
import { CartPanel } from './components/CartPanel.tsx';
import { CatalogPanel } from './components/CatalogPanel.tsx';
import { MobileCartButton } from './components/MobileCartButton.tsx';
import { OperationsView } from './components/OperationsView.tsx';
import { PosAccessGate } from './components/PosAccessGate.tsx';
import { PosDialogs, type PosOverlay } from './components/PosDialogs.tsx';
import { guestEntryFor, PosGuestActivity } from './components/PosGuestActivity.tsx';
import { PosLoadError } from './components/PosGateCard.tsx';
import { PosRail, PosSkeleton, PosToast, PosTopBar, type NavView } from './components/PosShell.tsx';
import { ReceiptBar, receiptBarShown } from './components/ReceiptBar.tsx';
import { UndoBar } from './components/UndoBar.tsx';
import { useCartPersistence } from './cart-persistence.ts';
import { confirmedCartLedger } from './confirmed-carts.ts';
import { useBeforeUnloadWarning } from './hooks/useBeforeUnloadWarning.ts';
import { useCart } from './hooks/useCart.ts';
import { useCartUndo } from './hooks/useCartUndo.ts';
import { useDeviceLock } from './hooks/useDeviceLock.ts';
import { useMobileOrder } from './hooks/useMobileOrder.ts';
import { useNotices } from './hooks/useNotices.ts';
import { useOrderCommands } from './hooks/useOrderCommands.ts';
import { useOutboxSync } from './hooks/useOutboxSync.ts';
import { usePosBootstrap } from './hooks/usePosBootstrap.ts';
import { usePrintPrefs } from './hooks/usePrintPrefs.ts';
import { useProductSelection } from './hooks/useProductSelection.ts';
import { useReceipt } from './hooks/useReceipt.ts';
import { useShiftCommands } from './hooks/useShiftCommands.ts';
import { useTableActions } from './hooks/useTableActions.ts';
import { availabilityEntryFor } from './item-availability-view.ts';
import { usePosReady } from './pos-ready.ts';
import { PosDeviceBoundary, type PosDeviceProps } from './PosDeviceBoundary.tsx';
import type { ServiceMode } from './pos-shared.ts';
import { derivePosView } from './pos-view.ts';
import { SessionEnds } from './session-ends.ts';
import { syncPillView } from './sync-pill-view.ts';

export const NO_SHIFT_WARNING = 'مفيش وردية مفتوحة. افتح وردية من «التشغيل» عشان تقدر تحصّل الحساب.';

/** The route component: the device boundary per branch, and a fresh workspace (with fresh state) per device. */
export function PosPage() {
  const branch = useBranchRef();
  return (
    <PosDeviceBoundary key={branch.branchId} branchId={branch.branchId} branchRef={branch.ref}>
      {(device) => <PosWorkspace key={device.deviceId} {...device} />}
    </PosDeviceBoundary>
  );
}

function PosWorkspace({ branchId, branchRef, deviceId, deviceLabel, onDeviceRevoked }: PosDeviceProps) {
  const { error, setError, status, notify, clearStatus } = useNotices();
  const [busy, setBusy] = useState(false);
  const storeRef = useRef<OfflineStore | null>(null);
  const reloadRef = useRef<(() => Promise<void>) | null>(null);
  const [commandAttempts] = useState(() => new CommandAttempts());
  const [sessionEnds] = useState(() => new SessionEnds());
  const [activeTab, setActiveTab] = useState<'cashier' | 'operations'>('cashier');
  const [overlay, setOverlay] = useState<PosOverlay>(null);
  const [serviceMode, setServiceMode] = useState<ServiceMode>('takeaway');
  const [selectedTableSessionId, setSelectedTableSessionId] = useState<string | null>(null);
  const [payOrders, setPayOrders] = useState<OrderDto[] | null>(null);
  // Set by the collect actions of the floor; a sheet opened on a confirmed takeaway has none.
  const [payScopeLabel, setPayScopeLabel] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (payOrders === null) setPayScopeLabel(undefined);
  }, [payOrders]);

  const onSynced = useCallback((count: number) => notify(`اتزامنت ${count} عملية ✓`), [notify]);
  const sync = useOutboxSync({ branchId, deviceId, storeRef, reloadRef, onSynced });
  const boot = usePosBootstrap({
    branchId,
    deviceId,
    storeRef,
    reloadRef,
    refreshOutbox: sync.refreshOutbox,
    syncNow: sync.syncNow,
    setOnline: sync.setOnline,
    setError,
    online: sync.online,
    error,
    sessionEnds,
  });

  const cart = useCart();
  const ledger = useMemo(() => confirmedCartLedger(storeRef, branchId, deviceId), [branchId, deviceId]);
  const persistence = useCartPersistence({ branchId, deviceId, catalog: boot.catalog, cart, notify, ledger });
  const selection = useProductSelection({ catalog: boot.catalog, cart, setError });
  const undo = useCartUndo({ items: cart.items, remove: cart.remove, clear: cart.clear, reinsert: cart.reinsert });
  const receipt = useReceipt();
  const print = usePrintPrefs(deviceId);

  const onTablesFreed = useCallback((sessionIds: ReadonlySet<string>) => {
    setSelectedTableSessionId((current) => (current !== null && sessionIds.has(current) ? null : current));
  }, []);

  const commands = useOrderCommands({
    branchId,
    deviceId,
    online: sync.online,
    storeRef,
    offlineGrant: boot.offlineGrant,
    serviceMode,
    selectedTableSessionId,
    cart: cart.items,
    cartTotalMinor: cart.totalMinor,
    clearCart: persistence.clearConfirmedCart,
    restoreCart: persistence.restoreFailedCart,
    cartIdentity: persistence.cartIdentity,
    recordConfirmedCart: ledger.record,
    activeShift: boot.activeShift,
    orders: boot.orders,
    payOrders,
    setPayOrders,
    busy,
    setBusy,
    setError,
    notify,
    clearStatus,
    setOrders: boot.setOrders,
    setTableSessions: boot.setTableSessions,
    onTablesFreed,
    refreshOutbox: sync.refreshOutbox,
    loadReceipt: receipt.loadReceipt,
  });

  const shifts = useShiftCommands({
    branchId,
    deviceId,
    activeShift: boot.activeShift,
    setActiveShift: boot.setActiveShift,
    syncOutbox: sync.syncAndList,
    commandAttempts,
    setBusy,
    setError,
    notify,
  });

  const tableActions = useTableActions({
    branchId,
    deviceId,
    tableSessions: boot.tableSessions,
    setTableSessions: boot.setTableSessions,
    commandAttempts,
    setBusy,
    setError,
    notify,
    setServiceMode,
    setSelectedTableSessionId,
    setActiveTab,
    setOverlay,
    onTablesFreed,
  });
  const mobile = useMobileOrder(cart.items, error);

  const lock = useDeviceLock({
    deviceId,
    online: sync.online,
    storeRef,
    hasFailedOps: commands.hasFailedOps,
    whenIdle: commands.whenIdle,
    loadWorkspace: boot.loadWorkspace,
    setDeviceLocked: boot.setDeviceLocked,
    setStaffSession: boot.setStaffSession,
    setOfflineGrant: boot.setOfflineGrant,
    setError,
    sessionEnds,
  });

  useBeforeUnloadWarning(commands.backgroundOps.length > 0);
  usePosReady(!boot.loading);

  const view = derivePosView({
    outboxCounts: sync.outboxCounts,
    backgroundOpCount: commands.backgroundOps.length,
    orders: boot.orders,
    staffName: boot.staffSession?.display_name,
    offlineGrantName: boot.offlineGrant?.payload.display_name,
    tables: boot.tables,
    tableSessions: boot.tableSessions,
    selectedTableSessionId,
    serviceMode,
  });
  // The top bar (with its measuring copies) renders again only when what it shows changes: not at
  // every tap on the menu, so its view and its callbacks keep their identity between renders.
  const pill = useMemo(() => syncPillView(sync.online, view.pendingOutboxCount), [sync.online, view.pendingOutboxCount]);

  const navigate = useCallback(
    (target: NavView) => {
      mobile.setOpen(false);
      clearStatus();
      if (target === 'tables' || target === 'orders') {
        setError(null);
        setOverlay(target);
        return;
      }
      setOverlay(null);
      setActiveTab(target);
    },
    [clearStatus, setError, mobile],
  );

  const changeServiceMode = useCallback(
    (mode: ServiceMode) => {
      undo.clearUndo();
      setServiceMode(mode);
      if (mode === 'dine_in' && selectedTableSessionId === null) {
        setError(null);
        setOverlay('tables');
      }
    },
    [undo, selectedTableSessionId, setError],
  );

  const confirmCart = useCallback(() => {
    // An undo must never put a removed line into the next customer's order.
    undo.clearUndo();
    mobile.noteConfirm();
    void commands.handleConfirmOrder();
  }, [undo, mobile, commands]);

  const openPayment = useCallback(
    (orders: OrderDto[], scopeLabel?: string) => {
      if (orders.length === 0) return;
      setOverlay(null);
      setError(null);
      setPayScopeLabel(scopeLabel);
      setPayOrders(orders);
    },
    [setError],
  );
  const reprint = useCallback(
    (order: OrderDto) => {
      // Closed first, so that the receipt bar it fills is in view.
      setOverlay(null);
      receipt.loadReceiptForOrder(order);
    },
    [receipt],
  );
  const closeOverlay = useCallback(() => setOverlay(null), []);
  const selectTable = useCallback((table: TableDto) => void tableActions.selectTable(table), [tableActions]);
  const freeTable = useCallback(
    (session: TableSessionDto) => void tableActions.handleFreeTable(session),
    [tableActions],
  );
  const availabilityEntry = useMemo(
    () => availabilityEntryFor(boot.permissions, boot.catalog, setOverlay),
    [boot.permissions, boot.catalog],
  );

  const openOperations = useCallback(() => navigate('operations'), [navigate]);
  const backToCashier = useCallback(() => navigate('cashier'), [navigate]);
  const { toggleAutoPrint: togglePrintPref } = print;
  const toggleAutoPrint = useCallback(() => togglePrintPref(notify), [togglePrintPref, notify]);
  const { handleLock } = lock;
  const lockDevice = useCallback(() => void handleLock(), [handleLock]);
  const { syncNow: syncOutbox } = sync;
  const syncNow = useCallback(() => void syncOutbox(), [syncOutbox]);
  const retryLoad = useCallback(() => {
    boot.setLoading(true);
    void boot.loadWorkspace();
  }, [boot]);

  const guestEntry = useMemo(() => guestEntryFor(boot.guestAccess, setOverlay), [boot.guestAccess]);
  const floor = useMemo(
    () => ({ tables: boot.tables, tableSessions: boot.tableSessions, orders: boot.orders }),
    [boot.tables, boot.tableSessions, boot.orders],
  );

  const catalogNotices = useMemo(
    () => (boot.activeShift ? undefined : <Notice tone="warning">{NO_SHIFT_WARNING}</Notice>),
    [boot.activeShift],
  );

  if (boot.loading) return <PosSkeleton />;
  if (!boot.catalog && error) return <PosLoadError error={error} branchRef={branchRef} onRetry={retryLoad} />;
  const gate = accessGateOf({
    staffSession: boot.staffSession,
    online: sync.online,
    deviceLocked: boot.deviceLocked,
    offlineGrant: boot.offlineGrant,
  });
  if (gate) {
    return (
      <PosAccessGate
        gate={gate}
        device={{ deviceId, deviceLabel, onDeviceRevoked }}
        staff={boot.staffList}
        onUnlocked={lock.handleUnlockSuccess}
        beforeUnlock={lock.whenLockSettled}
      />
    );
  }

  const errorText = error ? userMessage(error) : undefined;
  const dialogOpen = overlay !== null || selection.optionsTarget !== null || payOrders !== null;
  const railView: NavView | null =
    overlay === 'tables' || overlay === 'orders' ? overlay : overlay === null ? activeTab : null;

  // The engine has no :has(): the root says which notices stand, for where the others go.
  const receiptBar = receiptBarShown(receipt.receiptLookup, receipt.receipt);
  const rootClass = [
    'pos',
    mobile.open && 'mobile-order',
    receiptBar !== 'none' && 'has-receipt-bar',
    receiptBar === 'failed' && 'has-failed-receipt',
    undo.undo && 'has-undo-bar',
    status && 'has-toast',
    dialogOpen && 'has-dialog',
    activeTab === 'cashier' && !mobile.open && 'has-mobile-cart',
    serviceMode === 'dine_in' && view.selectedTable === null && cart.items.length > 0 && 'has-cart-hint',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <div className={rootClass} dir="rtl" lang="ar-EG">
      <PosRail current={railView} actorName={view.actorName} onNavigate={navigate} onLock={lockDevice} />
      <div className="work">
        <PosTopBar
          branchName={boot.branchName}
          branchRef={branchRef}
          deviceId={deviceId}
          actorName={view.actorName}
          pill={pill}
          pendingCount={view.pendingOutboxCount}
          onSync={syncNow}
          autoPrint={print.prefs.autoPrint}
          onToggleAutoPrint={toggleAutoPrint}
          shiftOpen={boot.activeShift !== null}
          onOpenOperations={openOperations}
          onLock={lockDevice}
          availability={availabilityEntry}
          guest={guestEntry}
        />
        <PosGuestActivity
          device={{ branchId, deviceId }}
          online={sync.online}
          access={boot.guestAccess}
          floor={floor}
          catalog={boot.catalog}
          refreshCatalog={boot.refreshCatalog}
          overlay={overlay}
          setOverlay={setOverlay}
          setOrders={boot.setOrders}
          setTableSessions={boot.setTableSessions}
          notify={notify}
        />
        <ReceiptBar
          receipt={receipt.receipt}
          source={receipt.source}
          lookup={receipt.receiptLookup}
          orders={receipt.receiptOrders}
          branchName={boot.branchName}
          receiptFooter={boot.receiptFooter}
          deviceId={deviceId}
          prefs={print.prefs}
          onCopiesChange={(copies: number) => print.update({ copies })}
          onRetry={receipt.retry}
          onDismiss={receipt.dismiss}
        />
        {activeTab === 'cashier' ? (
          <>
            <div className="pos-banners">
              {errorText && !dialogOpen && (
                <div className="pos-banner">
                  <Notice tone="error">{errorText}</Notice>
                </div>
              )}
              <BackgroundOpsBar ops={commands.backgroundOps} onRetry={commands.retryOp} onDiscard={commands.discardOp} />
            </div>
            <main id="main" className="workspace">
              <CatalogPanel
                catalog={boot.catalog}
                qtyByProduct={cart.qtyByProduct}
                qtyByVariant={cart.qtyByVariant}
                onSelectProduct={selection.handleSelectProduct}
                onAddSize={selection.handleAddSize}
                notices={catalogNotices}
              />
              <CartPanel
                items={cart.items}
                totalMinor={cart.totalMinor}
                count={cart.count}
                optionNames={selection.optionNames}
                serviceMode={serviceMode}
                roomLabel={view.roomLabel}
                hasTables={boot.tables.length > 0}
                selectedTableLabel={view.selectedTable?.label ?? null}
                tableSelected={view.selectedTable !== null}
                busy={busy}
                onIncrement={cart.increment}
                onDecrement={cart.decrement}
                onRemove={undo.handleRemoveLine}
                onEdit={selection.handleEditLine}
                onClear={undo.handleClearCart}
                onConfirm={confirmCart}
                onServiceModeChange={changeServiceMode}
                onPickTable={() => navigate('tables')}
                onBackToMenu={backToCashier}
              />
            </main>
            {!mobile.open && (
              <MobileCartButton count={cart.count} totalMinor={cart.totalMinor} onOpen={mobile.show} />
            )}
          </>
        ) : (
          <OperationsView
            branchRef={branchRef}
            deviceId={deviceId}
            activeShift={boot.activeShift}
            pendingOutboxCount={view.pendingOutboxCount}
            busy={busy}
            errorText={errorText}
            onBackToCashier={backToCashier}
            onOpenShift={shifts.handleOpenShift}
            onCashMovement={shifts.handleCashMovement}
            onCloseShift={shifts.handleCloseShift}
          />
        )}
      </div>
      <PosToast status={status} />
      <UndoBar
        text={undo.undo?.text ?? null}
        stamp={undo.undo?.stamp ?? 0}
        onUndo={undo.handleUndo}
        onExpire={undo.clearUndo}
      />
      <PosDialogs
        overlay={overlay}
        onOverlayClose={closeOverlay}
        floor={{
          zones: boot.zones,
          tables: boot.tables,
          tableSessions: boot.tableSessions,
          openConfirmedOrders: view.openConfirmedOrders,
          paidOrders: view.paidOrders,
          selectedTableSessionId,
          activeShift: boot.activeShift,
          onSelectTable: selectTable,
          onFreeTable: freeTable,
          onCollect: openPayment,
          onReprint: reprint,
        }}
        refreshCatalog={boot.refreshCatalog}
        errorText={errorText}
        catalog={boot.catalog}
        optionsTarget={selection.optionsTarget}
        onOptionsConfirm={selection.handleOptionsConfirm}
        onOptionsClose={() => selection.setOptionsTarget(null)}
        payOrders={payOrders}
        payScopeLabel={payScopeLabel}
        online={sync.online}
        busy={busy}
        onSettle={(input) => void commands.handleSettleOrder(input)}
        onPaymentClose={() => setPayOrders(null)}
      />
    </div>
  );
}
