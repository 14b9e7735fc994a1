/**
 * What the workspace shows, derived from its state at every render. Pure: the same input gives an
 * equal view, and nothing here reads the clock or storage.
 */
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import type { OutboxCounts } from '@morvat/offline/offline-store';
import { paidOrdersOf } from './paid-orders.ts';
import type { ServiceMode } from './pos-shared.ts';

export interface PosViewInput {
  /** The outbox's items without a resolution, by status. */
  outboxCounts: OutboxCounts;
  backgroundOpCount: number;
  orders: readonly OrderDto[];
  staffName: string | null | undefined;
  offlineGrantName: string | null | undefined;
  tables: readonly TableDto[];
  tableSessions: readonly TableSessionDto[];
  selectedTableSessionId: string | null;
  serviceMode: ServiceMode;
}

export interface PosView {
  pendingOutboxCount: number;
  openConfirmedOrders: OrderDto[];
  paidOrders: OrderDto[];
  actorName: string;
  selectedTable: TableDto | null;
  roomLabel: string;
}

export function derivePosView(input: PosViewInput): PosView {
  // Items the owner resolved are not counted; accepted ones stay in the outbox but are done.
  const pendingOutboxCount =
    Object.entries(input.outboxCounts).reduce((count, [status, n]) => (status === 'accepted' ? count : count + (n ?? 0)), 0) +
    input.backgroundOpCount;

  const openConfirmedOrders = input.orders.filter((order) => order.status === 'confirmed');
  const paidOrders = paidOrdersOf(input.orders);

  const actorName = input.staffName || input.offlineGrantName || '';

  const session = input.selectedTableSessionId
    ? input.tableSessions.find((candidate) => candidate.id === input.selectedTableSessionId)
    : undefined;
  const selectedTable = session ? (input.tables.find((table) => table.id === session.table_id) ?? null) : null;

  const roomLabel =
    input.serviceMode === 'takeaway'
      ? 'سفري'
      : selectedTable
        ? `ترابيزة ${selectedTable.label}`
        : 'صالة · اختار ترابيزة';

  return { pendingOutboxCount, openConfirmedOrders, paidOrders, actorName, selectedTable, roomLabel };
}
