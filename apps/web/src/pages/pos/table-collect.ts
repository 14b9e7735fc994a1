// Which open checks belong together at a table, and which table sessions a settlement frees.
// Pure; the orders dialog groups with the first, the order commands free tables with the second.

import { addMinor } from '@morvat/domain/money';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';

/** The fields of an order these rules read. */
export type TableOrder = Pick<OrderDto, 'id' | 'status' | 'table_session_id' | 'total_minor'>;

export interface TableCheckGroup<O extends TableOrder = OrderDto> {
  session: TableSessionDto;
  /** Null when the session's table is not among the known tables. */
  table: TableDto | null;
  orders: O[];
  totalMinor: number;
}

/** One group per session holding confirmed checks, in session order; takeaway checks never appear. */
export function groupOrdersByTable<O extends TableOrder>(
  orders: readonly O[],
  sessions: readonly TableSessionDto[],
  tables: readonly TableDto[],
): TableCheckGroup<O>[] {
  const groups: TableCheckGroup<O>[] = [];
  for (const session of sessions) {
    const checks = orders.filter((o) => o.status === 'confirmed' && o.table_session_id === session.id);
    if (checks.length === 0) continue;
    groups.push({
      session,
      table: tables.find((t) => t.id === session.table_id) ?? null,
      orders: checks,
      totalMinor: addMinor(...checks.map((o) => o.total_minor)),
    });
  }
  return groups;
}

/**
 * The sessions a settlement of these orders frees: each session holding a paid order and no other
 * order that is still confirmed or a draft. The back end closes table sessions by the same rule.
 */
export function sessionsFreedBy(paidOrderIds: Iterable<string>, orders: readonly TableOrder[]): Set<string> {
  const paid = new Set(paidOrderIds);
  const freed = new Set<string>();
  for (const order of orders) {
    if (paid.has(order.id) && order.table_session_id) freed.add(order.table_session_id);
  }
  for (const order of orders) {
    if (paid.has(order.id) || !order.table_session_id) continue;
    if (order.status === 'confirmed' || order.status === 'draft') freed.delete(order.table_session_id);
  }
  return freed;
}
