// The one place where the web POS's print request becomes the JSON stored with a print job:
// `PrintPayload` (what the print window renders) and `PrintContext` (what an automatic job keeps
// until its receipt arrives). The native side only requires a JSON object; these functions fix
// what the page puts in it. Orders are carried whole and never read here.

import type { ReceiptPrintRequest } from '@morvat/web/platform/platform';

/** The payload of a print job: the request's seven members, in this order, always present. */
export type PrintPayload = {
  receipt: ReceiptPrintRequest['receipt'];
  orders: unknown[];
  branchName: string;
  footer: string;
  copies: number;
  source: ReceiptPrintRequest['source'];
  deviceId: string | null;
};

/** What an automatic job keeps until its receipt is attached. */
export type PrintContext = {
  orders: unknown[];
};

export const TEST_PRINT_LABEL = 'تجربة طباعة';

type JsonObject = Record<string, unknown>;

const isObject = (value: unknown): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The request member for member; anything else the request carries is left out. */
export function toPrintPayload(request: ReceiptPrintRequest): PrintPayload {
  return {
    receipt: request.receipt,
    orders: request.orders,
    branchName: request.branchName,
    footer: request.footer,
    copies: request.copies,
    source: request.source,
    deviceId: request.deviceId,
  };
}

/**
 * A labelled slip that cannot be taken for a receipt: number 0, no lines and no total (the slip
 * prints "—" for it, never 0), the UTC calendar date of `now`.
 */
export function testPrintRequest(deviceId: string | null, now: Date): ReceiptPrintRequest {
  const iso = now.toISOString();
  return {
    receipt: {
      id: 'test-print',
      branch_id: 'test-print',
      settlement_id: 'test-print',
      receipt_number: 0,
      business_date: iso.slice(0, 10),
      content: { payments: [] },
      issued_at: iso,
    },
    orders: [],
    branchName: TEST_PRINT_LABEL,
    footer: `${TEST_PRINT_LABEL} — ده مش إيصال`,
    copies: 1,
    source: 'reprint',
    deviceId,
  };
}

export function toPrintContext(orders: unknown[]): PrintContext {
  return { orders };
}

/** The orders of a stored context; any other shape (one element not an object is enough) gives none. */
export function ordersOfContext(context: unknown): JsonObject[] {
  if (!isObject(context)) return [];
  const orders = context['orders'];
  if (!Array.isArray(orders) || !orders.every(isObject)) return [];
  return orders;
}

/**
 * Whether the receipt records a cash payment. Only a readable content counts: every payment an
 * object with a text method. On any doubt the answer is false, so the drawer never opens on one.
 */
export function receiptHasCashPayment(receipt: Record<string, unknown>): boolean {
  const content = receipt['content'];
  if (!isObject(content)) return false;
  const payments = content['payments'];
  if (!Array.isArray(payments)) return false;
  let cash = false;
  for (const payment of payments) {
    if (!isObject(payment) || typeof payment['method'] !== 'string') return false;
    if (payment['method'] === 'cash') cash = true;
  }
  return cash;
}
