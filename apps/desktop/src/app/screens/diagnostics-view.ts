import type { OutboxItem } from '@morvat/offline/offline-store';

/** How much of the outbox still waits: to be sent (pending), or for the owner's decision (review). */
export interface SyncHealth {
  pending: number;
  review: number;
}

/**
 * Counts the outbox: waiting to be sent or in flight ("pending", "syncing", "unknown") is pending;
 * refused or in conflict without the owner's decision is review; everything else is settled.
 */
export function syncHealth(items: readonly OutboxItem[]): SyncHealth {
  const health: SyncHealth = { pending: 0, review: 0 };
  for (const item of items) {
    if (item.status === 'pending' || item.status === 'syncing' || item.status === 'unknown') health.pending += 1;
    else if ((item.status === 'rejected' || item.status === 'conflict') && item.resolution == null) health.review += 1;
  }
  return health;
}

/** Decimal gigabytes with one digit after the point, rounded (a half rounds up): 1,250,000,000 is "1.3". */
export function gigabytes(bytes: number): string {
  return (bytes / 1_000_000_000).toFixed(1);
}
