/**
 * The staff's answers to guests: acknowledge a call, accept a request (whole or only its available
 * lines), reject it with a reason, confirm the draft an accepted request made.
 *
 * Every action runs under a key ("call:{id}", "request:{id}", "draft:{orderId}"): nothing happens
 * while offline or while the same key is in flight; different keys run independently. Command ids
 * come from one `CommandAttempts` of this hook: one id per intent, reused on every retry while the
 * body is unchanged, forgotten when the intent succeeds or is settled. An accept names the draft it
 * creates by an `order_id` made once per intent, so a retry after a lost reply can only name the
 * same draft: a request is never accepted twice. State updates of actions that end after the
 * component unmounted are dropped.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { GuestOrderRequestDto, GuestRejectReason } from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { ApiError } from '../../../api/client.ts';
import {
  acceptGuestOrder,
  acknowledgeTableCall,
  confirmDraftOrder,
  rejectGuestOrder,
  type AcceptBody,
} from '../../../api/guest-activity.ts';
import { CommandAttempts, newCommandId } from '../../../lib/command-id.ts';
import { userMessage } from '../../../lib/messages.ts';
import { GUEST_COPY } from '../guest-activity-copy.ts';
import type { AcceptMode, GuestDraft, GuestRequestView } from '../guest-activity-view.ts';

export interface GuestActionsOptions {
  branchId: string;
  deviceId: string | null;
  online: boolean;
  refreshCatalog: () => Promise<void>;
  catalog: CatalogDto | null;
  removeCall: (id: string) => void;
  removeRequest: (id: string) => void;
  /** Re-reads the branch's orders (a draft may exist whose reply was lost). */
  refreshOrders: () => void;
  onDraft: (order: OrderDto) => void;
  onConfirmed: (order: OrderDto) => void;
}

export interface GuestActions {
  /** The keys in flight. */
  busy: ReadonlySet<string>;
  /** The message of the last failure, by key. */
  errors: Readonly<Record<string, string>>;
  /** One sheet-wide info text, or null. */
  notice: string | null;
  /** Request ids whose accept was sent and not answered. */
  attempted: ReadonlySet<string>;
  acknowledge: (callId: string) => void;
  accept: (request: GuestOrderRequestDto, mode: AcceptMode, view: GuestRequestView) => void;
  reject: (request: GuestOrderRequestDto, reason: GuestRejectReason) => void;
  confirm: (draft: GuestDraft) => void;
  /** Forgets the attempts of requests that left the poll (they were decided meanwhile). */
  forgetAttempted: (requestIds: readonly string[]) => void;
}

const codeOf = (error: unknown): string | null => (error instanceof ApiError ? error.code : null);

/** A failure already shown in its own way: the runner stores no message for it. */
class Handled extends Error {}

export const callKey = (id: string) => `call:${id}`;
export const requestKey = (id: string) => `request:${id}`;
export const draftKey = (orderId: string) => `draft:${orderId}`;

export function useGuestRequestActions(options: GuestActionsOptions): GuestActions {
  const [attempts] = useState(() => new CommandAttempts());
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const [errors, setErrors] = useState<Readonly<Record<string, string>>>({});
  const [notice, setNotice] = useState<string | null>(null);
  const [attempted, setAttempted] = useState<ReadonlySet<string>>(() => new Set());
  const inFlight = useRef(new Set<string>());
  // Per intent: the draft's order id of an accept, the first attempt's moment of a confirm.
  const orderIds = useRef(new Map<string, string>());
  const occurredAt = useRef(new Map<string, string>());
  const mounted = useRef(true);
  const depsRef = useRef(options);
  depsRef.current = options;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setError = useCallback((key: string, message: string | null) => {
    setErrors((current) => {
      if (message === null && !(key in current)) return current;
      const next = { ...current };
      if (message === null) delete next[key];
      else next[key] = message;
      return next;
    });
  }, []);

  const markAttempted = useCallback((requestId: string, on: boolean) => {
    setAttempted((current) => {
      if (current.has(requestId) === on) return current;
      const next = new Set(current);
      if (on) next.add(requestId);
      else next.delete(requestId);
      return next;
    });
  }, []);

  /** Runs `work` under `key`; `work` sees a guard that tells whether its component still stands. */
  const run = useCallback(
    async (key: string, work: (alive: () => boolean) => Promise<void>) => {
      if (!depsRef.current.online || inFlight.current.has(key)) return;
      inFlight.current.add(key);
      setBusy(new Set(inFlight.current));
      setError(key, null);
      setNotice(null);
      const alive = () => mounted.current;
      try {
        await work(alive);
      } catch (error) {
        if (alive() && !(error instanceof Handled)) setError(key, userMessage(error));
      } finally {
        inFlight.current.delete(key);
        if (alive()) setBusy(new Set(inFlight.current));
      }
    },
    [setError],
  );

  const acknowledge = useCallback(
    (callId: string) => {
      const intent = `table_call.ack:${callId}`;
      void run(callKey(callId), async (alive) => {
        try {
          await acknowledgeTableCall(callId, attempts.idFor(intent, {}));
        } catch (error) {
          // Somebody else answered first: the call is done all the same.
          if (codeOf(error) !== 'TABLE_CALL_HANDLED') throw error;
        }
        attempts.complete(intent);
        if (alive()) depsRef.current.removeCall(callId);
      });
    },
    [attempts, run],
  );

  const accept = useCallback(
    (request: GuestOrderRequestDto, mode: AcceptMode, view: GuestRequestView) => {
      if (mode === 'none') return;
      const indexes = mode === 'available' ? [...view.availableIndexes] : null;
      const intent = `guest.accept:${request.id}:${indexes ? indexes.join(',') : 'all'}`;
      const key = requestKey(request.id);
      void run(key, async (alive) => {
        let orderId = orderIds.current.get(intent);
        if (!orderId) {
          orderId = newCommandId();
          orderIds.current.set(intent, orderId);
        }
        const body: AcceptBody = indexes ? { order_id: orderId, line_indexes: indexes } : { order_id: orderId };
        const commandId = attempts.idFor(intent, body);
        const end = () => {
          attempts.complete(intent);
          orderIds.current.delete(intent);
          if (alive()) markAttempted(request.id, false);
        };
        markAttempted(request.id, true);
        let order: OrderDto;
        try {
          order = await acceptGuestOrder(request.id, commandId, body);
        } catch (error) {
          const code = codeOf(error);
          if (code === 'GUEST_REQUEST_DECIDED') {
            end();
            if (!alive()) return;
            depsRef.current.removeRequest(request.id);
            setNotice(GUEST_COPY.decidedElsewhere);
            return;
          }
          if (code === 'PRODUCT_UNAVAILABLE') {
            // Nothing was written and the request stays pending: show which lines are out.
            if (!alive()) return;
            markAttempted(request.id, false);
            setError(key, GUEST_COPY.serverUnavailable);
            void depsRef.current.refreshCatalog();
            throw new Handled();
          }
          // The reply may be lost after the draft was made: look for it; a retry names the same draft.
          if (alive()) depsRef.current.refreshOrders();
          throw error;
        }
        end();
        if (!alive()) return;
        depsRef.current.removeRequest(request.id);
        depsRef.current.onDraft(order);
      });
    },
    [attempts, markAttempted, run, setError],
  );

  const reject = useCallback(
    (request: GuestOrderRequestDto, reason: GuestRejectReason) => {
      const intent = `guest.reject:${request.id}:${reason}`;
      void run(requestKey(request.id), async (alive) => {
        let decidedElsewhere = false;
        try {
          await rejectGuestOrder(request.id, attempts.idFor(intent, { reason }), reason);
        } catch (error) {
          if (codeOf(error) !== 'GUEST_REQUEST_DECIDED') throw error;
          decidedElsewhere = true;
        }
        attempts.complete(intent);
        if (!alive()) return;
        depsRef.current.removeRequest(request.id);
        if (decidedElsewhere) setNotice(GUEST_COPY.decidedElsewhere);
      });
    },
    [attempts, run],
  );

  const confirm = useCallback(
    (draft: GuestDraft) => {
      const { order } = draft;
      const intent = `guest.confirm:${order.id}`;
      void run(draftKey(order.id), async (alive) => {
        const { branchId, deviceId } = depsRef.current;
        let at = occurredAt.current.get(intent);
        if (!at) {
          at = new Date().toISOString();
          occurredAt.current.set(intent, at);
        }
        const commandId = attempts.idFor(intent, { version: order.version, total_minor: order.total_minor });
        const confirmed = await confirmDraftOrder({
          schema_version: 1,
          branch_id: branchId,
          device_id: deviceId,
          occurred_at: at,
          aggregate_id: order.id,
          command_id: commandId,
          type: 'order.confirm',
          expected_version: order.version,
          payload: { expected_total_minor: order.total_minor },
        });
        attempts.complete(intent);
        occurredAt.current.delete(intent);
        if (alive()) depsRef.current.onConfirmed(confirmed);
      });
    },
    [attempts, run],
  );

  const forgetAttempted = useCallback((requestIds: readonly string[]) => {
    setAttempted((current) => {
      if (!requestIds.some((id) => current.has(id))) return current;
      const next = new Set(current);
      for (const id of requestIds) next.delete(id);
      return next;
    });
  }, []);

  return { busy, errors, notice, attempted, acknowledge, accept, reject, confirm, forgetAttempted };
}
