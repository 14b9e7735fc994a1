// The print window's check of a render request's payload: the web POS's print request, member
// for member, as the print coordinator and the manual print store it. A payload that breaks a
// rule is no print request, and its job fails with "invalid payload".

import { z } from 'zod';

const ReceiptShape = z.object({
  id: z.string(),
  branch_id: z.string(),
  settlement_id: z.string(),
  receipt_number: z.int(),
  business_date: z.string(),
  content: z.record(z.string(), z.unknown()),
  issued_at: z.string(),
});

/** Only what the slip relies on is checked; every other member of an order or a line passes. */
const OrderShape = z.looseObject({
  lines: z.array(z.looseObject({ status: z.string() })),
});

export const PayloadSchema = z.object({
  receipt: ReceiptShape,
  orders: z.array(OrderShape),
  branchName: z.string(),
  footer: z.string(),
  copies: z.int(),
  source: z.enum(['sale', 'reprint']),
  // Present, a text or null.
  deviceId: z.string().nullable(),
});

/** The checked request; it is the web POS's `ReceiptPrintRequest`, its orders the POS's documents as they are. */
export type PrintRequest = z.infer<typeof PayloadSchema>;

export function parsePrintPayload(payload: unknown): PrintRequest | null {
  const checked = PayloadSchema.safeParse(payload);
  return checked.success ? checked.data : null;
}
