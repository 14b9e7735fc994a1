/**
 * Small helpers that several parts of the cashier workspace share: the sync cadence, the lock
 * flag's key, how a failure reads as "no network", whether an offline staff grant may open the
 * counter, and how a check is named on screen.
 */
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import { ApiError, NETWORK_CODE } from '../../api/client.ts';
import { getPlatform } from '../../platform/platform.ts';

/** Cadence of the background synchronisation while online and of the catalogue refresh. */
export const SYNC_INTERVAL_MS = 30_000;

/** Offline-store meta key of the lock flag: true while the cashier has locked the device. */
export const lockKey = (deviceId: string): string => `locked:${deviceId}`;

export const PENDING_ONLINE_MESSAGE =
  'العملية دي اتبعتت للسيرفر قبل ما النت يقطع ولسه ماوصلناش رد. استنى النت يرجع وجرّب تاني — مش هتتكرر.';

/** Text a check carries while it is queued offline (its `client_reference`). */
export const OFFLINE_ORDER_REFERENCE = 'أوفلاين';

export type ServiceMode = 'dine_in' | 'takeaway';

export function isNetworkError(error: unknown): boolean {
  return error instanceof ApiError && error.code === NETWORK_CODE;
}

/**
 * Whether a cached offline grant may stand in for a PIN: present, a trusted device clock (a clock
 * set back would revive old grants) and an expiry after now. An unreadable expiry is not valid.
 */
export function grantIsValid(
  grant: SignedOfflineStaffGrant | null | undefined,
  now: number = Date.now(),
): boolean {
  if (!grant) return false;
  if (!getPlatform().clockTrusted()) return false;
  const expiresAt = Date.parse(grant.payload.expires_at);
  return Number.isFinite(expiresAt) && expiresAt > now;
}

/** How a check is named on screen. */
export function orderRef(order: Pick<OrderDto, 'order_number' | 'client_reference'>): string {
  if (order.order_number !== null && order.order_number !== undefined) return `#${order.order_number}`;
  if (order.client_reference === OFFLINE_ORDER_REFERENCE) return OFFLINE_ORDER_REFERENCE;
  return 'بيتبعت…';
}
