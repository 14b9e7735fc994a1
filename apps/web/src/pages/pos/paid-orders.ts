// The paid checks offered for a reprint: the newest first, at most PAID_ORDERS_LIMIT. Times are
// compared as moments, not as text: the back end and the POS write ISO-8601 texts with different
// offsets and fractions ("…T21:30:00Z" and "…T23:30:00.000+02:00" are the same moment), which a text
// comparison puts in the wrong order.

import type { OrderDto } from '@morvat/domain/contracts/orders';

export const PAID_ORDERS_LIMIT = 20;

type Dated = Pick<OrderDto, 'status' | 'confirmed_at' | 'created_at'>;

/** Milliseconds of the check's confirmation (or creation); an unreadable time sorts last. */
function paidAt(order: Dated): number {
  const at = Date.parse(order.confirmed_at ?? order.created_at);
  return Number.isFinite(at) ? at : Number.NEGATIVE_INFINITY;
}

export function paidOrdersOf<O extends Dated>(orders: readonly O[], limit = PAID_ORDERS_LIMIT): O[] {
  return orders
    .filter((order) => order.status === 'completed')
    .map((order) => ({ order, at: paidAt(order) }))
    .sort((a, b) => (a.at === b.at ? 0 : a.at > b.at ? -1 : 1))
    .slice(0, limit)
    .map(({ order }) => order);
}
