// The stable error codes shared by the back end and its clients. Clients decide on the code, never
// on the message text. Adding a code keeps the API compatible; renaming or removing one breaks it.
// NETWORK is not a code of this table: the API client gives it to a request that got no answer.
import { z } from 'zod';

const CODES = [
  'VALIDATION_FAILED',
  'UNAUTHENTICATED',
  'INVALID_CREDENTIALS',
  'EMAIL_UNAVAILABLE',
  'FORBIDDEN',
  'NOT_FOUND',
  'VERSION_CONFLICT',
  'IDEMPOTENCY_KEY_REUSED',
  'SHIFT_OPEN',
  'TABLE_IN_USE',
  'MENU_SLUG_TAKEN',
  'MENU_ORIGIN_REQUIRED',
  'DUPLICATE_NAME',
  'CATEGORY_NOT_EMPTY',
  'PRIMARY_DEVICE_EXISTS',
  'PRIMARY_HAS_PENDING_SYNC',
  'DEVICE_REVOKED',
  'INVALID_DEVICE_SIGNATURE',
  'PIN_LOCKED',
  'PRICE_CHANGED',
  'PRODUCT_UNAVAILABLE',
  'EMPTY_ORDER',
  // An order whose total is 0 could be confirmed but never paid (every tender is at least 1
  // piastre): confirming or settling such an order is refused with this code.
  'ORDER_TOTAL_ZERO',
  'INVALID_ORDER_STATE',
  'SHIFT_CLOSED',
  'SHIFT_SYNC_PENDING',
  'SHIFT_REQUIRED',
  'PAYMENT_AMOUNT_MISMATCH',
  'OFFLINE_GRANT_EXPIRED',
  'OFFLINE_GRANT_INVALID',
  'CARD_ATTEMPT_OPEN',
  'REFUND_EXCEEDS_SETTLEMENT',
  'DEPOSIT_REFUND_REQUIRED',
  'VARIANCE_REASON_REQUIRED',
  'MANAGER_OVERRIDE_REQUIRED',
  'TABLE_SESSION_NOT_EMPTY',
  'RATE_LIMITED',
  'ORIGIN_REJECTED',
  'UNSUPPORTED_MEDIA_TYPE',
  'PAYLOAD_TOO_LARGE',
  'INTERNAL',
  'ORDER_OVERPAID',
  'TABLE_CALL_HANDLED',
  'GUEST_REQUEST_DECIDED',
  'QR_ORDERING_NEEDS_MENU',
] as const;

export type ErrorCode = (typeof CODES)[number];

// Each name mapped to the same text.
export const ErrorCodes = Object.freeze(Object.fromEntries(CODES.map((code) => [code, code]))) as {
  readonly [K in ErrorCode]: K;
};

export const ERROR_CODES: readonly ErrorCode[] = CODES;

export const ErrorCodeSchema = z.enum(CODES);
