// The two commands of the counter that move money, confirming the cart and collecting a payment,
// online or offline, and what becomes of them when the network is slow, gone or refusing.
//
// Contract:
// - Online, nothing waits for the network: a confirmed cart is cleared and a paid sheet closed at
//   once, and their requests run in one serial background queue (one promise chain per workspace;
//   a task starts when the one before it has settled, failed or not), so order numbers follow the
//   taps and a payment always runs after the orders it pays. What runs or failed is a strip item.
// - Offline, an order (its n + 2 commands in one batch) or a cash payment goes into the outbox in one
//   write, only from a device with a valid offline grant whose permissions cover it. One in-progress
//   flag keeps the two offline writes apart.
// - Every attempt keeps its command ids across retries, so a lost reply is replayed, never applied
//   twice; an attempt that was sent online is only ever retried online.
// - A payment is shown paid as soon as it is handed over and stays so until a definite refusal; an
//   unanswered one is never shown unpaid.
// Jobs, attempts and strip items live in memory for as long as the workspace is mounted.

import { useCallback, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { OrderDto, ServiceMode } from '@morvat/domain/contracts/orders';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { addMinor, parseMajorAmount } from '@morvat/domain/money';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { api } from '../../../api/client.ts';
import { BY_CODE, UserFacingError } from '../../../lib/messages.ts';
import {
  nextOrderAttempt,
  nextSettleAttempt,
  orderFingerprint,
  paymentFingerprint,
  type OrderAttempt,
  type SettleAttempt,
} from '../order-attempt.ts';
import {
  attemptLinesOf,
  checkConfirmable,
  checkSettlement,
  grantAllows,
  isDefiniteRefusal,
  localOrder,
  OFFLINE_CONFIRM_PERMISSIONS,
  OFFLINE_SETTLE_PERMISSIONS,
  ORDER_TEXTS,
  orderCommandEnvelopes,
  orderLabel,
  orderOutboxInputs,
  payableTotal,
  settleLabel,
  settlementCommand,
  settleOutboxInput,
  sharedTableSession,
  tenderOf,
  type ConfirmableLine,
  type OrderDraft,
  type Settlement,
} from '../order-commands.ts';
import { grantIsValid, PENDING_ONLINE_MESSAGE } from '../pos-shared.ts';
import { sessionsFreedBy } from '../table-collect.ts';

/** What the payment sheet hands over; parsed and trimmed again here. */
export interface SettleInput {
  method: 'cash' | 'card_external';
  tenderedEgp: string;
  cardRef: string;
}

/** One item of the pending strip: the order id for an order, the command id for a payment. */
export interface BackgroundOp {
  id: string;
  kind: 'order' | 'settle';
  status: 'sending' | 'failed';
  label: string;
  error: unknown;
}

/** Read afresh at every use, so a command always sees the current screen state. */
export interface OrderCommandsDeps<Item extends ConfirmableLine = ConfirmableLine> {
  branchId: string;
  deviceId: string | null;
  online: boolean;
  storeRef: { readonly current: OfflineStore | null | undefined };
  offlineGrant: SignedOfflineStaffGrant | null;
  serviceMode: ServiceMode;
  selectedTableSessionId: string | null;
  cart: readonly Item[];
  cartTotalMinor: number;
  /** Clears the cart once its order was accepted (the next line starts a new cart identity). */
  clearCart(): void;
  /** Puts a failed order's lines back; only called while the cart is empty. */
  restoreCart(items: readonly Item[]): void;
  /** The identity of the cart on screen (kept with the stored cart). */
  cartIdentity(): string;
  /**
   * Records, durably, that the cart `cartId` is confirmed by the attempt whose confirm command is
   * `commandId`, online or offline; a stored copy of that cart is then never offered again.
   */
  recordConfirmedCart(cartId: string, commandId: string, online: boolean, orderId: string): Promise<void>;
  activeShift: ShiftDto | null;
  orders: readonly OrderDto[];
  payOrders: readonly OrderDto[] | null;
  setPayOrders: Dispatch<SetStateAction<OrderDto[] | null>>;
  busy: boolean;
  setBusy(busy: boolean): void;
  /** Any failure, shown through `userMessage`; texts of this hook come as `UserFacingError`. */
  setError(error: unknown): void;
  notify(text: string): void;
  clearStatus(): void;
  setOrders: Dispatch<SetStateAction<OrderDto[]>>;
  setTableSessions: Dispatch<SetStateAction<TableSessionDto[]>>;
  onTablesFreed(sessionIds: Set<string>): void;
  refreshOutbox(): unknown;
  loadReceipt(settlementId: string, orders: OrderDto[]): void;
}

export interface OrderCommands {
  handleConfirmOrder(): Promise<void>;
  handleSettleOrder(input: SettleInput): Promise<void>;
  backgroundOps: BackgroundOp[];
  hasFailedOps: boolean;
  retryOp(id: string): void;
  discardOp(id: string): void;
  whenIdle(): Promise<void>;
}

interface OrderJob<Item> {
  draft: OrderDraft;
  /** The confirmed cart's identity, and its record in the ledger (null until started, and after it failed). */
  cartId: string;
  marked: Promise<void> | null;
  /** The cart lines as they were confirmed, to put back on give-up. */
  items: Item[];
  status: 'sending' | 'failed' | 'done';
  confirmed: OrderDto | null;
}

interface SettleJob {
  settlement: Settlement;
  orders: OrderDto[];
  status: 'sending' | 'failed';
  /** While true the paid orders are shown paid; a definite refusal turns it off. */
  projectedPaid: boolean;
}

const fail = (text: string) => new UserFacingError(text);
const segment = encodeURIComponent;

export function useOrderCommands<Item extends ConfirmableLine>(deps: OrderCommandsDeps<Item>): OrderCommands {
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const [backgroundOps, setBackgroundOps] = useState<BackgroundOp[]>([]);
  const orderJobs = useRef(new Map<string, OrderJob<Item>>());
  const settleJobs = useRef(new Map<string, SettleJob>());
  const currentAttempt = useRef<OrderAttempt | null>(null);
  const settleAttempt = useRef<SettleAttempt | null>(null);
  // The cart and sheet lists last handed over: a second tap before the screen follows is absorbed.
  const handedCart = useRef<readonly Item[] | null>(null);
  const handedPay = useRef<readonly OrderDto[] | null>(null);
  const offlineWriting = useRef(false);
  const queue = useRef<Promise<void>>(Promise.resolve());
  // The local copies of offline orders, written one after another: a payment's copy of an order
  // never lands before the copy its confirm wrote.
  const localCopies = useRef<Promise<unknown>>(Promise.resolve());

  // The hook's functions are the same for the life of the workspace and read everything through refs.
  const commands = useMemo(() => {
    const putOp = (op: BackgroundOp) => setBackgroundOps((ops) => [...ops.filter((o) => o.id !== op.id), op]);
    const removeOp = (id: string) =>
      setBackgroundOps((ops) => (ops.some((o) => o.id === id) ? ops.filter((o) => o.id !== id) : ops));

    const enqueue = (task: () => Promise<void>) => {
      queue.current = queue.current.then(task).catch(() => undefined);
    };

    const refreshTableSessions = () => {
      const { branchId, setTableSessions } = depsRef.current;
      api<{ table_sessions: TableSessionDto[] }>('GET', `/v1/branches/${segment(branchId)}/table-sessions`).then(
        (answer) => setTableSessions(answer.table_sessions),
        () => undefined,
      );
    };

    const refreshOutbox = () => {
      try {
        void Promise.resolve(depsRef.current.refreshOutbox()).catch(() => undefined);
      } catch {
        // The list is read again at the next synchronisation.
      }
    };

    /** An order as the back end answered it, still shown paid while a payment of it is pending. */
    const withProjection = (order: OrderDto): OrderDto => {
      for (const job of settleJobs.current.values()) {
        if (job.projectedPaid && job.settlement.orderIds.includes(order.id)) return { ...order, status: 'completed' };
      }
      return order;
    };

    const projectPayment = (orderIds: readonly string[], paid: boolean) => {
      const d = depsRef.current;
      const ids = new Set(orderIds);
      const status = paid ? 'completed' : 'confirmed';
      d.setOrders((orders) => orders.map((o) => (ids.has(o.id) && o.status !== status ? { ...o, status } : o)));
      if (!paid) return;
      const freed = sessionsFreedBy(ids, d.orders);
      if (freed.size === 0) return;
      d.setTableSessions((sessions) => sessions.filter((s) => !freed.has(s.id)));
      d.onTablesFreed(freed);
    };

    /** The job's record of the confirmed cart, started unless it is written or being written. */
    const markJob = (job: OrderJob<Item>) =>
      (job.marked ??= depsRef.current.recordConfirmedCart(job.cartId, job.draft.attempt.confirmCommandId, true, job.draft.attempt.orderId));

    const sendOrderOnline = async (job: OrderJob<Item>) => {
      const { draft } = job;
      const id = draft.attempt.orderId;
      let marked = false;
      try {
        // Nothing leaves before the cart is recorded as confirmed: a crash after the first request
        // must not leave the cart to be offered, and confirmed, again. Recorded at the job's turn,
        // not at the tap: a crash while it waits behind a slow order still offers the cart back.
        await markJob(job);
        marked = true;
        draft.attempt.sentOnline = true;
        let confirmed: OrderDto | null = null;
        // The first failure ends the chain; a retry sends it all again and the back end replays.
        for (const envelope of orderCommandEnvelopes(draft)) {
          confirmed = (await api<{ order: OrderDto }>('POST', '/v1/orders/commands', envelope)).order;
        }
        const d = depsRef.current;
        job.status = 'done';
        job.confirmed = confirmed;
        const shown = withProjection(confirmed!);
        d.setOrders((orders) =>
          orders.some((o) => o.id === id) ? orders.map((o) => (o.id === id ? shown : o)) : [shown, ...orders],
        );
        d.setPayOrders((pay) => (pay?.some((o) => o.id === id) ? pay.map((o) => (o.id === id ? shown : o)) : pay));
        removeOp(id);
        d.notify(`${orderLabel(confirmed)} اتأكد ✓`);
        // The back end moves a check to the table's current session when the sent one was closed.
        if ((confirmed!.table_session_id ?? null) !== draft.tableSessionId) refreshTableSessions();
      } catch (error) {
        // A record that failed is written again by the retry, before anything is sent.
        if (!marked) job.marked = null;
        job.status = 'failed';
        putOp({ id, kind: 'order', status: 'failed', label: ORDER_TEXTS.newOrder, error });
      }
    };

    const runOrderJob = (job: OrderJob<Item>) => {
      job.status = 'sending';
      putOp({ id: job.draft.attempt.orderId, kind: 'order', status: 'sending', label: ORDER_TEXTS.newOrder, error: null });
      enqueue(() => sendOrderOnline(job));
    };

    const sendSettlement = async (job: SettleJob, label: string) => {
      const { settlement } = job;
      const id = settlement.attempt.commandId;
      try {
        const d = depsRef.current;
        const handOn = job.orders.map((order) => {
          const orderJob = orderJobs.current.get(order.id);
          if (orderJob && orderJob.status !== 'done') throw fail(ORDER_TEXTS.orderNotOnServer);
          return orderJob?.confirmed ?? d.orders.find((o) => o.id === order.id) ?? order;
        });
        settlement.attempt.sentOnline = true;
        const answer = await api<{ settlement: { id: string } }>(
          'POST',
          `/v1/branches/${segment(settlement.branchId)}/settlements`,
          settlementCommand(settlement),
        );
        settleJobs.current.delete(id);
        for (const orderId of settlement.orderIds) orderJobs.current.delete(orderId);
        removeOp(id);
        const after = depsRef.current;
        after.notify(ORDER_TEXTS.settled);
        after.loadReceipt(answer.settlement.id, handOn);
        refreshTableSessions();
      } catch (error) {
        job.status = 'failed';
        if (isDefiniteRefusal(error)) {
          job.projectedPaid = false;
          projectPayment(settlement.orderIds, false);
          refreshTableSessions();
        }
        putOp({ id, kind: 'settle', status: 'failed', label, error });
      }
    };

    const runSettleJob = (job: SettleJob) => {
      const label = settleLabel(job.orders);
      job.status = 'sending';
      job.projectedPaid = true;
      projectPayment(job.settlement.orderIds, true);
      putOp({ id: job.settlement.attempt.commandId, kind: 'settle', status: 'sending', label, error: null });
      enqueue(() => sendSettlement(job, label));
    };

    /** Runs an offline write with the in-progress mark and busy set; a failure becomes the error. */
    const offlineWrite = async (write: () => Promise<void>) => {
      const d = depsRef.current;
      offlineWriting.current = true;
      d.setBusy(true);
      try {
        await write();
      } catch (error) {
        depsRef.current.setError(error);
      } finally {
        offlineWriting.current = false;
        depsRef.current.setBusy(false);
      }
    };

    /**
     * Writes the local copy of offline orders (an offline reload lists them from it) after every copy
     * asked before. The sale itself is in the outbox already, so the screen does not wait for it; a
     * failure is shown.
     */
    const keepLocalCopies = (store: OfflineStore, orders: readonly OrderDto[]) => {
      const write = async () => {
        for (const order of orders) await store.putOrder(order);
      };
      const done = localCopies.current.then(write, write);
      localCopies.current = done.catch((error: unknown) => depsRef.current.setError(error));
    };

    const showNewOrder = (order: OrderDto) =>
      depsRef.current.setOrders((orders) => [order, ...orders.filter((o) => o.id !== order.id)]);

    const confirmOffline = (draft: OrderDraft, cart: readonly Item[]) =>
      offlineWrite(async () => {
        const d = depsRef.current;
        const store = d.storeRef.current;
        if (!d.deviceId || !store || !grantIsValid(d.offlineGrant)) throw fail(ORDER_TEXTS.confirmOfflineNeedsGrant);
        if (!grantAllows(d.offlineGrant, OFFLINE_CONFIRM_PERMISSIONS)) throw fail(ORDER_TEXTS.confirmOfflineNotPermitted);
        // Recorded first; it counts once the outbox holds the confirm command, so a crash before the
        // batch leaves the cart to be offered again and one after it does not.
        await d.recordConfirmedCart(d.cartIdentity(), draft.attempt.confirmCommandId, false, draft.attempt.orderId);
        // All or nothing: a crash or a full disk never leaves half an order to be synchronised.
        await store.enqueueOutboxBatch(orderOutboxInputs({ ...draft, deviceId: d.deviceId }));
        // The sale is made once the outbox holds it: shown at once, and never confirmed twice even
        // when its local copy fails.
        const order = localOrder(draft, true);
        keepLocalCopies(store, [order]);
        currentAttempt.current = null;
        handedCart.current = cart;
        showNewOrder(order);
        d.clearCart();
        refreshOutbox();
        d.notify(ORDER_TEXTS.queuedOffline);
        if (draft.serviceMode === 'takeaway') d.setPayOrders([order]);
      });

    const handleConfirmOrder = async () => {
      const d = depsRef.current;
      const cart = d.cart;
      if (cart.length === 0 || offlineWriting.current || handedCart.current === cart) return;
      d.setError(null);
      d.clearStatus();
      const tableSessionId = d.serviceMode === 'dine_in' ? d.selectedTableSessionId : null;
      const lines = attemptLinesOf(cart);
      try {
        checkConfirmable(lines, d.cartTotalMinor);
      } catch (error) {
        d.setError(error);
        return;
      }
      const attempt = nextOrderAttempt(
        currentAttempt.current,
        orderFingerprint(d.serviceMode, tableSessionId, lines),
        lines.length,
      );
      currentAttempt.current = attempt;
      const draft: OrderDraft = {
        branchId: d.branchId,
        deviceId: d.deviceId,
        attempt,
        serviceMode: d.serviceMode,
        tableSessionId,
        lines,
        totalMinor: d.cartTotalMinor,
      };
      if (!d.online) {
        if (attempt.sentOnline) {
          d.setError(fail(PENDING_ONLINE_MESSAGE));
          return;
        }
        await confirmOffline(draft, cart);
        return;
      }
      const order = localOrder(draft, false);
      const job: OrderJob<Item> = {
        draft,
        cartId: d.cartIdentity(),
        marked: null,
        items: [...cart],
        status: 'sending',
        confirmed: null,
      };
      orderJobs.current.set(attempt.orderId, job);
      handedCart.current = cart;
      currentAttempt.current = null;
      showNewOrder(order);
      d.clearCart();
      runOrderJob(job);
      if (d.serviceMode === 'takeaway') d.setPayOrders([order]);
    };

    const handleSettleOrder = async (input: SettleInput) => {
      const d = depsRef.current;
      const pay = d.payOrders;
      if (d.busy || offlineWriting.current || !pay || pay.length === 0 || !d.activeShift || handedPay.current === pay) {
        return;
      }
      d.setError(null);
      let settlement: Settlement;
      try {
        const amountMinor = payableTotal(addMinor(...pay.map((o) => o.total_minor)));
        let tenderedMinor: number | null = null;
        let cardReference: string | null = null;
        if (input.method === 'cash') {
          tenderedMinor = input.tenderedEgp.trim() === '' ? amountMinor : parseMajorAmount(input.tenderedEgp);
          if (tenderedMinor < amountMinor) throw fail(BY_CODE.PAYMENT_AMOUNT_MISMATCH);
        } else {
          cardReference = input.cardRef.trim() || null;
        }
        const orderIds = pay.map((o) => o.id);
        const attempt = nextSettleAttempt(
          settleAttempt.current,
          paymentFingerprint({
            orderIds,
            shiftId: d.activeShift.id,
            amountMinor,
            method: input.method,
            tenderedMinor,
            cardReference,
          }),
        );
        settleAttempt.current = attempt;
        settlement = {
          branchId: d.branchId,
          deviceId: d.deviceId,
          attempt,
          shiftId: d.activeShift.id,
          orderIds,
          tableSessionId: sharedTableSession(pay),
          tender: tenderOf(input.method, amountMinor, tenderedMinor, cardReference),
        };
        checkSettlement(settlement);
      } catch (error) {
        d.setError(error);
        return;
      }
      const { attempt } = settlement;

      if (d.online) {
        settleAttempt.current = null;
        const job: SettleJob = { settlement, orders: [...pay], status: 'sending', projectedPaid: true };
        settleJobs.current.set(attempt.commandId, job);
        handedPay.current = pay;
        d.setPayOrders(null);
        runSettleJob(job);
        d.notify(ORDER_TEXTS.settling);
        return;
      }

      await offlineWrite(async () => {
        const now = depsRef.current;
        if (attempt.sentOnline) throw fail(PENDING_ONLINE_MESSAGE);
        if (settlement.tender.method !== 'cash') throw fail(ORDER_TEXTS.cardNeedsNetwork);
        const store = now.storeRef.current;
        if (!now.deviceId || !store || !grantIsValid(now.offlineGrant)) throw fail(ORDER_TEXTS.settleOfflineNeedsGrant);
        if (!grantAllows(now.offlineGrant, OFFLINE_SETTLE_PERMISSIONS)) throw fail(ORDER_TEXTS.settleOfflineNotPermitted);
        // The back end does not know an order still being sent: a queued payment of it could only be refused.
        if (pay.some((o) => (orderJobs.current.get(o.id)?.status ?? 'done') !== 'done')) {
          throw fail(ORDER_TEXTS.orderNotOnServer);
        }
        await store.enqueueOutbox(settleOutboxInput({ ...settlement, deviceId: now.deviceId }));
        // So that an offline reload shows them paid.
        keepLocalCopies(store, pay.map((order) => ({ ...order, status: 'completed' })));
        settleAttempt.current = null;
        handedPay.current = pay;
        projectPayment(settlement.orderIds, true);
        now.setPayOrders(null);
        refreshOutbox();
        now.notify(ORDER_TEXTS.settledOffline);
      });
    };

    const reconcileOrders = async (orderIds: readonly string[]) => {
      const answers = await Promise.all(
        orderIds.map((id) =>
          api<{ order: OrderDto }>('GET', `/v1/orders/${segment(id)}`).then(
            (answer) => answer.order,
            () => null,
          ),
        ),
      );
      const byId = new Map(orderIds.map((id, i) => [id, answers[i] ?? null]));
      // Unread orders show unpaid: collecting one again is refused by the back end if it was paid.
      depsRef.current.setOrders((orders) =>
        orders.map((o) => (byId.has(o.id) ? (byId.get(o.id) ?? { ...o, status: 'confirmed' }) : o)),
      );
      refreshTableSessions();
    };

    const retryOp = (id: string) => {
      const d = depsRef.current;
      const orderJob = orderJobs.current.get(id);
      const settleJob = settleJobs.current.get(id);
      if (orderJob?.status !== 'failed' && settleJob?.status !== 'failed') return;
      if (!d.online) {
        d.setError(fail(ORDER_TEXTS.retryOffline));
        return;
      }
      d.setError(null);
      if (orderJob) runOrderJob(orderJob);
      else if (settleJob) runSettleJob(settleJob);
    };

    const discardOp = (id: string) => {
      const d = depsRef.current;
      const orderJob = orderJobs.current.get(id);
      if (orderJob) {
        if (orderJob.status !== 'failed') return;
        // A failed order is never mixed into a cart that is being built.
        if (d.cart.length > 0) {
          d.setError(fail(ORDER_TEXTS.cartNotEmpty));
          return;
        }
        orderJobs.current.delete(id);
        d.setOrders((orders) => orders.filter((o) => o.id !== id));
        d.setPayOrders((pay) => (pay?.some((o) => o.id === id) ? null : pay));
        d.restoreCart(orderJob.items);
        // Confirming the unchanged cart replays the same ids; an attempt sent online stays online-only.
        currentAttempt.current = orderJob.draft.attempt;
        removeOp(id);
        return;
      }
      const settleJob = settleJobs.current.get(id);
      if (settleJob?.status !== 'failed') return;
      settleJobs.current.delete(id);
      removeOp(id);
      void reconcileOrders(settleJob.settlement.orderIds);
    };

    return {
      handleConfirmOrder,
      handleSettleOrder,
      retryOp,
      discardOp,
      whenIdle: () => queue.current,
    };
  }, []);

  const hasFailedOps = useMemo(() => backgroundOps.some((op) => op.status === 'failed'), [backgroundOps]);
  return { ...commands, backgroundOps, hasFailedOps };
}
