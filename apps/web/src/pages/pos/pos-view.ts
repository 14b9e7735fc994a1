/**
 * What the workspace shows, derived from its state at every render. Pure: the same input gives an
 * equal view, and nothing here reads the clock or storage.
 */
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import type { OutboxItem } from '@morvat/offline/offline-store';
import type { ServiceMode } from './pos-shared.ts';

export const PAID_ORDERS_LIMIT = 20;

export interface PosViewInput {
  outbox: readonly Pick<OutboxItem, 'status'>[];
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

/**
 * When a check was settled for the reprint list: its confirmation, else its creation. Compared as
 * instants, not as text: "…T10:00:00+02:00" is earlier than "…T09:00:00Z", and a time without
 * milliseconds must not sort after one with them. An unreadable time sorts last.
 */
function paidAt(order: OrderDto): number {
  const time = Date.parse(order.confirmed_at ?? order.created_at);
  return Number.isFinite(time) ? time : Number.NEGATIVE_INFINITY;
}

export function derivePosView(input: PosViewInput): PosView {
  // Items the owner resolved are not in the list; accepted ones stay there but are done.
  const pendingOutboxCount =
    input.outbox.reduce((count, item) => (item.status === 'accepted' ? count : count + 1), 0) + input.backgroundOpCount;

  const openConfirmedOrders = input.orders.filter((order) => order.status === 'confirmed');
  const paidOrders = input.orders
    .filter((order) => order.status === 'completed')
    .map((order) => ({ order, at: paidAt(order) }))
    .sort((a, b) => (a.at === b.at ? 0 : a.at > b.at ? -1 : 1))
    .slice(0, PAID_ORDERS_LIMIT)
    .map(({ order }) => order);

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
