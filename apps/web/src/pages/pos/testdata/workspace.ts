// A small cashier workspace for hook tests: the state the page holds (cart, orders, payment sheet,
// table sessions, shift, busy, error, toasts) wired to the order commands, the outbox
// synchronisation and the shift commands, as the POS page wires them.

import { act, renderHook } from '@testing-library/react';
import { useRef, useState } from 'react';
import type { OrderDto, ServiceMode } from '@morvat/domain/contracts/orders';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { CommandAttempts } from '../../../lib/command-id.ts';
import { userMessage } from '../../../lib/messages.ts';
import { useOrderCommands } from '../hooks/useOrderCommands.ts';
import { useOutboxSync } from '../hooks/useOutboxSync.ts';
import { useShiftCommands } from '../hooks/useShiftCommands.ts';
import { BRANCH, DEVICE, openShift } from './fake-pos-backend.ts';

export interface Line {
  key: string;
  product: { id: string };
  variantId: string;
  optionIds: string[];
  note: string | null;
  quantity: number;
  unitTotalMinor: number;
}

export const line = (
  product: string,
  variant: string,
  quantity = 1,
  unit = 2500,
  note: string | null = null,
  optionIds: string[] = [],
): Line => ({
  key: `${product}|${variant}|${optionIds.join(',')}|${note ?? ''}`,
  product: { id: product },
  variantId: variant,
  optionIds,
  note,
  quantity,
  unitTotalMinor: unit,
});

export function grant(
  permissions = ['order.create', 'order.confirm', 'payment.collect'],
  expiresInMs = 3_600_000,
): SignedOfflineStaffGrant {
  return {
    payload: {
      grant_id: 'g1',
      tenant_id: 't1',
      branch_id: BRANCH,
      device_id: DEVICE,
      staff_id: 's1',
      user_id: 'u1',
      role: 'cashier',
      display_name: 'منى',
      permissions,
      issued_at: new Date().toISOString(),
      expires_at: new Date(Date.now() + expiresInMs).toISOString(),
    },
    signature: 'sig',
  };
}

export interface WorkspaceSetup {
  branchId?: string;
  deviceId?: string;
  online?: boolean;
  grant?: SignedOfflineStaffGrant | null;
  store?: OfflineStore | null;
  cart?: Line[];
  orders?: OrderDto[];
  sessions?: TableSessionDto[];
  shift?: ShiftDto | null;
  serviceMode?: ServiceMode;
  table?: string | null;
  /** Called at each record of a confirmed cart: an error to fail it with, or undefined. */
  markFails?: () => unknown;
}

export interface WorkspaceProps {
  online: boolean;
  grant: SignedOfflineStaffGrant | null;
}

export function mountWorkspace(setup: WorkspaceSetup = {}) {
  const toasts: string[] = [];
  const receipts: Array<[string, string[]]> = [];
  const freed: string[][] = [];
  const outboxReads: number[] = [];
  const synced: number[] = [];
  const marks: Array<{ cartId: string; commandId: string; online: boolean; failed: boolean }> = [];
  let carts = 0;
  const hook = renderHook(
    (props: WorkspaceProps) => {
      const [cart, setCart] = useState<Line[]>(setup.cart ?? []);
      const [orders, setOrders] = useState<OrderDto[]>(setup.orders ?? []);
      const [payOrders, setPayOrders] = useState<OrderDto[] | null>(null);
      const [sessions, setSessions] = useState<TableSessionDto[]>(setup.sessions ?? []);
      const [shift, setShift] = useState<ShiftDto | null>(setup.shift === undefined ? openShift() : setup.shift);
      const [busy, setBusy] = useState(false);
      const [error, setError] = useState<unknown>(null);
      const storeRef = useRef(setup.store ?? null);
      const cartId = useRef<string | null>(null);
      const reloadRef = useRef<(() => unknown) | null>(null);
      const attempts = useRef(new CommandAttempts()).current;
      const branchId = setup.branchId ?? BRANCH;
      const deviceId = setup.deviceId ?? DEVICE;
      const sync = useOutboxSync({ branchId, deviceId, storeRef, reloadRef, onSynced: (n) => synced.push(n) });
      const commands = useOrderCommands({
        branchId,
        deviceId,
        online: props.online,
        storeRef,
        offlineGrant: props.grant,
        serviceMode: setup.serviceMode ?? 'takeaway',
        selectedTableSessionId: setup.table ?? null,
        cart,
        cartTotalMinor: cart.reduce((sum, l) => sum + l.unitTotalMinor * l.quantity, 0),
        clearCart: () => {
          cartId.current = null;
          setCart([]);
        },
        restoreCart: (items) => setCart([...items]),
        cartIdentity: () => (cartId.current ??= `cart-${++carts}`),
        recordConfirmedCart: (id, commandId, online) => {
          const failure = setup.markFails?.();
          marks.push({ cartId: id, commandId, online, failed: failure !== undefined });
          return failure === undefined ? Promise.resolve() : Promise.reject(failure);
        },
        activeShift: shift,
        orders,
        payOrders,
        setPayOrders,
        busy,
        setBusy,
        setError,
        notify: (text) => toasts.push(text),
        clearStatus: () => undefined,
        setOrders,
        setTableSessions: setSessions,
        onTablesFreed: (ids) => freed.push([...ids]),
        refreshOutbox: () => {
          outboxReads.push(1);
          return sync.refreshOutbox();
        },
        loadReceipt: (id, paid) => receipts.push([id, paid.map((o) => o.id)]),
      });
      const shifts = useShiftCommands({
        branchId,
        deviceId,
        activeShift: shift,
        setActiveShift: setShift,
        syncOutbox: sync.syncAndList,
        commandAttempts: attempts,
        setBusy,
        setError,
        notify: (text) => toasts.push(text),
      });
      return { commands, sync, shifts, cart, setCart, orders, payOrders, setPayOrders, sessions, shift, busy, error };
    },
    { initialProps: { online: setup.online ?? true, grant: setup.grant ?? null } },
  );
  const state = () => hook.result.current;
  return {
    ...hook,
    state,
    toasts,
    receipts,
    freed,
    outboxReads,
    synced,
    marks,
    errorText: () => (state().error === null ? null : userMessage(state().error)),
    idle: () => act(() => state().commands.whenIdle()),
    confirm: () => act(() => state().commands.handleConfirmOrder()),
    pay: async (orders: OrderDto[], tenderedEgp = '', method: 'cash' | 'card_external' = 'cash', cardRef = '') => {
      act(() => state().setPayOrders(orders));
      await act(() => state().commands.handleSettleOrder({ method, tenderedEgp, cardRef }));
    },
  };
}
