// Payment, refund, receipt and print-log records.
import { z } from 'zod';
import { amountMinor, commandId, displayName, integer, jsonObject, occurredAt, uuid } from './common.ts';
import { ManagerOverrideSchema } from './orders.ts';

const ORDERS_PER_SETTLEMENT_MAX = 50;
const TENDERS_MAX = 10;

export const PaymentMethodSchema = z.enum(['cash', 'card_external']);
export type PaymentMethod = z.infer<typeof PaymentMethodSchema>;

export const SettlementKindSchema = z.enum(['final', 'combined', 'partial']);
export type SettlementKind = z.infer<typeof SettlementKindSchema>;

export const CashTenderInput = z
  .object({
    method: z.literal('cash'),
    amount_minor: amountMinor(1),
    tendered_minor: amountMinor(1),
  })
  .superRefine((tender, ctx) => {
    if (tender.tendered_minor < tender.amount_minor) {
      ctx.addIssue({
        code: 'custom',
        message: 'tendered_minor must be at least amount_minor',
        path: ['tendered_minor'],
      });
    }
  });

export const CardExternalTenderInput = z.object({
  method: z.literal('card_external'),
  amount_minor: amountMinor(1),
  card_reference: displayName(1, 40).optional(),
});

export const TenderInputSchema = z.discriminatedUnion('method', [CashTenderInput, CardExternalTenderInput]);
export type TenderInput = z.infer<typeof TenderInputSchema>;

// A settlement is refused by the back end when its orders total 0 (ORDER_TOTAL_ZERO), before the
// tenders are compared with the amount due.
export const SettleOrdersCommand = z.object({
  command_id: commandId,
  shift_id: uuid(),
  device_id: uuid().nullable().optional(),
  kind: z.enum(['final', 'combined']).default('final'),
  order_ids: z.array(uuid()).min(1).max(ORDERS_PER_SETTLEMENT_MAX),
  table_session_id: uuid().nullable().optional(),
  tenders: z.array(TenderInputSchema).min(1).max(TENDERS_MAX),
  is_test: z.boolean().default(false),
  occurred_at: occurredAt.optional(),
});
export type SettleOrdersCommand = z.infer<typeof SettleOrdersCommand>;

export const PaymentDto = z.object({
  id: z.string(),
  settlement_id: z.string(),
  method: PaymentMethodSchema,
  amount_minor: integer(),
  tendered_minor: integer().nullable(),
  change_minor: integer().nullable(),
  card_reference: z.string().nullable(),
  created_at: z.string(),
});

export const PaymentAllocationDto = z.object({
  id: z.string(),
  payment_id: z.string(),
  order_id: z.string(),
  amount_minor: integer(),
});

export const SettlementDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  shift_id: z.string(),
  kind: SettlementKindSchema,
  table_session_id: z.string().nullable(),
  actor_user_id: z.string(),
  is_test: z.boolean(),
  occurred_at: z.string(),
  recorded_at: z.string(),
  total_minor: integer(),
  payments: z.array(PaymentDto),
  allocations: z.array(PaymentAllocationDto),
});
export type PaymentDto = z.infer<typeof PaymentDto>;
export type PaymentAllocationDto = z.infer<typeof PaymentAllocationDto>;
export type SettlementDto = z.infer<typeof SettlementDto>;

export const RefundCommand = z.object({
  command_id: commandId,
  shift_id: uuid(),
  settlement_id: uuid(),
  amount_minor: amountMinor(1),
  method: PaymentMethodSchema,
  reason: displayName(1, 200),
  manager_override: ManagerOverrideSchema.optional(),
  occurred_at: occurredAt.optional(),
});
export type RefundCommand = z.infer<typeof RefundCommand>;

export const RefundDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  shift_id: z.string(),
  settlement_id: z.string(),
  method: PaymentMethodSchema,
  amount_minor: integer(),
  reason: z.string(),
  actor_user_id: z.string(),
  authorized_by: z.string().nullable(),
  occurred_at: z.string(),
  recorded_at: z.string(),
});
export type RefundDto = z.infer<typeof RefundDto>;

export const ReceiptDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  settlement_id: z.string(),
  receipt_number: integer(),
  business_date: z.string(),
  content: jsonObject(),
  issued_at: z.string(),
});
export type ReceiptDto = z.infer<typeof ReceiptDto>;

export interface ReceiptPayment {
  method: string | undefined;
  amountMinor: number | undefined;
  tenderedMinor: number | undefined;
  changeMinor: number | undefined;
}

export interface ReceiptSummary {
  totalMinor: number | undefined;
  payments: ReceiptPayment[];
  isCashSale: boolean;
}

const wholeOrMissing = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : undefined;

// What the system reads of a receipt's content. A missing or non-integer amount reads as missing,
// never as 0, so a damaged receipt cannot print a wrong figure.
export function readReceiptContent(content: Record<string, unknown>): ReceiptSummary {
  const rawPayments = Array.isArray(content['payments']) ? content['payments'] : [];
  const payments = rawPayments
    .filter((p): p is Record<string, unknown> => typeof p === 'object' && p !== null && !Array.isArray(p))
    .map((p) => ({
      method: typeof p['method'] === 'string' ? p['method'] : undefined,
      amountMinor: wholeOrMissing(p['amount_minor']),
      tenderedMinor: wholeOrMissing(p['tendered_minor']),
      changeMinor: wholeOrMissing(p['change_minor']),
    }));
  return {
    totalMinor: wholeOrMissing(content['total_minor']),
    payments,
    isCashSale: payments.some((p) => p.method === 'cash'),
  };
}

export const RecordPrintAttemptCommand = z.object({
  command_id: commandId,
  receipt_id: uuid(),
  device_id: uuid().nullable().optional(),
  outcome: z.enum(['printed', 'failed', 'skipped']),
  error_message: displayName(1, 200).optional(),
});
export type RecordPrintAttemptCommand = z.infer<typeof RecordPrintAttemptCommand>;
