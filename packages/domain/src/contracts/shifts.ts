// Shifts and cash movements of the drawer.
import { z } from 'zod';
import { addMinor } from '../money.ts';
import { amountMinor, commandId, displayName, integer, occurredAt, positiveInteger, uuid } from './common.ts';

export const ShiftStatusSchema = z.enum(['open', 'closed']);
export type ShiftStatus = z.infer<typeof ShiftStatusSchema>;

export const CashMovementKindSchema = z.enum(['pay_in', 'pay_out']);
export type CashMovementKind = z.infer<typeof CashMovementKindSchema>;

export const OpenShiftCommand = z.object({
  command_id: commandId,
  device_id: uuid(),
  opening_float_minor: amountMinor(0),
});
export type OpenShiftCommand = z.infer<typeof OpenShiftCommand>;

export const CashMovementCommand = z.object({
  command_id: commandId,
  kind: CashMovementKindSchema,
  amount_minor: amountMinor(1),
  reason: displayName(1, 200),
  occurred_at: occurredAt.optional(),
});
export type CashMovementCommand = z.infer<typeof CashMovementCommand>;

export const CloseShiftCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  counted_minor: amountMinor(0),
  variance_reason: displayName(1, 200).optional(),
});
export type CloseShiftCommand = z.infer<typeof CloseShiftCommand>;

export const CashMovementDto = z.object({
  id: z.string(),
  shift_id: z.string(),
  kind: CashMovementKindSchema,
  amount_minor: integer(),
  reason: z.string(),
  actor_user_id: z.string(),
  occurred_at: z.string(),
  recorded_at: z.string(),
});

export const ShiftSummaryDto = z.object({
  opening_float_minor: integer(),
  cash_sales_minor: integer(),
  cash_refunds_minor: integer(),
  pay_in_minor: integer(),
  pay_out_minor: integer(),
  expected_minor: integer(),
});

export const ShiftDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  device_id: z.string(),
  cashier_user_id: z.string(),
  opened_by: z.string(),
  opened_at: z.string(),
  opening_float_minor: integer(),
  status: ShiftStatusSchema,
  closed_at: z.string().nullable(),
  closed_by: z.string().nullable(),
  counted_minor: integer().nullable(),
  expected_minor: integer().nullable(),
  variance_minor: integer().nullable(),
  variance_reason: z.string().nullable(),
  version: integer(),
  summary: ShiftSummaryDto,
  movements: z.array(CashMovementDto),
});
export type CashMovementDto = z.infer<typeof CashMovementDto>;
export type ShiftSummaryDto = z.infer<typeof ShiftSummaryDto>;
export type ShiftDto = z.infer<typeof ShiftDto>;

export interface ShiftCashFigures {
  opening_float_minor: number;
  cash_sales_minor: number;
  cash_refunds_minor: number;
  pay_in_minor: number;
  pay_out_minor: number;
}

// The cash that should be in the drawer; every term and the result stay within the money bounds.
export function computeExpectedShiftCash(figures: ShiftCashFigures): number {
  return addMinor(
    figures.opening_float_minor,
    figures.cash_sales_minor,
    figures.pay_in_minor,
    -figures.cash_refunds_minor,
    -figures.pay_out_minor,
  );
}
