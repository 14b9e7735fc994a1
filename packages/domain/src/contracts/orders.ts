// Order commands and results as they pass between the POS and the back end. The back end validates
// every command against these schemas and works with the normalised values.
import { z } from 'zod';
import { assertMinor } from '../money.ts';
import { MAX_LINE_QUANTITY, MIN_LINE_QUANTITY } from '../orders/pricing.ts';
import { commandId, displayName, integer, intRange, occurredAt, positiveInteger, uuid } from './common.ts';

const OPTION_IDS_MAX = 50;
const BATCH_LINES_MAX = 50;

export const ServiceModeSchema = z.enum(['dine_in', 'takeaway']);
export type ServiceMode = z.infer<typeof ServiceModeSchema>;

export const lineQuantity = intRange(MIN_LINE_QUANTITY, MAX_LINE_QUANTITY);

export const OrderLineInputSchema = z.object({
  line_id: uuid().optional(),
  product_id: uuid(),
  variant_id: uuid(),
  option_ids: z.array(uuid()).max(OPTION_IDS_MAX).default([]),
  quantity: lineQuantity,
  note: displayName(1, 140).optional(),
});
export type OrderLineInput = z.infer<typeof OrderLineInputSchema>;

// A staff PIN as the back end verifies it: exactly what was typed, ASCII digits only.
export const ManagerOverrideSchema = z.object({
  staff_id: uuid(),
  pin: z.string().regex(/^[0-9]{4,6}$/),
});
export type ManagerOverride = z.infer<typeof ManagerOverrideSchema>;

export const WasteClassificationSchema = z.enum(['none', 'waste', 'reusable']);
export type WasteClassification = z.infer<typeof WasteClassificationSchema>;

const envelope = {
  schema_version: z.literal(1).default(1),
  command_id: commandId,
  branch_id: uuid(),
  device_id: uuid().nullable().optional(),
  occurred_at: occurredAt,
  aggregate_id: uuid(),
};
const laterVersion = positiveInteger();

export const CreateDraftOrderCommand = z.object({
  ...envelope,
  type: z.literal('order.create_draft'),
  expected_version: z.literal(0).default(0),
  payload: z.object({
    service_mode: ServiceModeSchema,
    table_session_id: uuid().nullable().optional(),
    client_reference: displayName(1, 20).optional(),
    is_test: z.boolean().default(false),
  }),
});

export const AddOrderLineCommand = z.object({
  ...envelope,
  type: z.literal('order.add_line'),
  expected_version: laterVersion,
  payload: OrderLineInputSchema,
});

export const UpdateOrderLineQuantityCommand = z.object({
  ...envelope,
  type: z.literal('order.update_quantity'),
  expected_version: laterVersion,
  payload: z.object({ line_id: uuid(), quantity: lineQuantity }),
});

export const RemoveDraftLineCommand = z.object({
  ...envelope,
  type: z.literal('order.remove_draft_line'),
  expected_version: laterVersion,
  payload: z.object({ line_id: uuid() }),
});

// expected_total_minor is the total the client showed; the back end reprices and refuses a
// different total (PRICE_CHANGED) and a total of 0 (ORDER_TOTAL_ZERO, see assertPayableTotal).
export const ConfirmOrderCommand = z.object({
  ...envelope,
  type: z.literal('order.confirm'),
  expected_version: laterVersion,
  payload: z.object({ expected_total_minor: integer().min(0).optional() }).default({}),
});

export const AddOrderBatchCommand = z.object({
  ...envelope,
  type: z.literal('order.add_batch'),
  expected_version: laterVersion,
  payload: z.object({ lines: z.array(OrderLineInputSchema).min(1).max(BATCH_LINES_MAX) }),
});

export const CancelOrderCommand = z.object({
  ...envelope,
  type: z.literal('order.cancel'),
  expected_version: laterVersion,
  payload: z.object({
    reason: displayName(1, 200),
    waste_classification: WasteClassificationSchema.default('none'),
    manager_override: ManagerOverrideSchema.optional(),
  }),
});

export const CancelOrderLineCommand = z.object({
  ...envelope,
  type: z.literal('order.cancel_line'),
  expected_version: laterVersion,
  payload: z.object({
    line_id: uuid(),
    reason: displayName(1, 200),
    waste_classification: WasteClassificationSchema.default('waste'),
    manager_override: ManagerOverrideSchema.optional(),
  }),
});

export const OrderCommandEnvelope = z.discriminatedUnion('type', [
  CreateDraftOrderCommand,
  AddOrderLineCommand,
  UpdateOrderLineQuantityCommand,
  RemoveDraftLineCommand,
  ConfirmOrderCommand,
  AddOrderBatchCommand,
  CancelOrderCommand,
  CancelOrderLineCommand,
]);
export type OrderCommandEnvelope = z.infer<typeof OrderCommandEnvelope>;
export type OrderCommandType = OrderCommandEnvelope['type'];
export type CreateDraftOrderCommand = z.infer<typeof CreateDraftOrderCommand>;
export type AddOrderLineCommand = z.infer<typeof AddOrderLineCommand>;
export type ConfirmOrderCommand = z.infer<typeof ConfirmOrderCommand>;
export type CancelOrderCommand = z.infer<typeof CancelOrderCommand>;

export class OrderTotalError extends Error {
  override readonly name = 'OrderTotalError';
  readonly code = 'ORDER_TOTAL_ZERO';
  constructor() {
    super('An order with a total of 0 cannot be confirmed or paid');
  }
}

// A tender is at least 1 piastre, so an order that totals 0 could be confirmed but never paid.
// The back end calls this with the repriced total before it confirms an order, and with the sum of
// the orders' totals before it records a settlement; the POS calls it with the cart total.
export function assertPayableTotal(totalMinor: number): number {
  const total = assertMinor(totalMinor, 'total');
  if (total === 0) throw new OrderTotalError();
  return total;
}

// Results.
export const OrderLineModifierDto = z.object({
  id: z.string(),
  modifier_group_id: z.string(),
  modifier_option_id: z.string(),
  group_name: z.string(),
  option_name: z.string(),
  price_minor: integer(),
});

export const OrderLineDto = z.object({
  id: z.string(),
  order_id: z.string(),
  preparation_batch_id: z.string().nullable(),
  product_id: z.string(),
  variant_id: z.string(),
  category_id: z.string().nullable(),
  product_name: z.string(),
  variant_name: z.string(),
  category_name: z.string().nullable(),
  unit_price_minor: integer(),
  modifiers_unit_minor: integer(),
  quantity: integer(),
  line_subtotal_minor: integer(),
  discount_minor: integer(),
  line_total_minor: integer(),
  note: z.string().nullable(),
  status: z.enum(['active', 'cancelled']),
  modifiers: z.array(OrderLineModifierDto),
});

export const PreparationBatchDto = z.object({
  id: z.string(),
  order_id: z.string(),
  batch_number: integer(),
  status: z.string(),
  created_at: z.string(),
});

// The POS relies on three states; the back end may use more.
export const OrderStatus = z.string();
export const ORDER_STATUS = { draft: 'draft', confirmed: 'confirmed', completed: 'completed' } as const;

export const OrderDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  service_mode: ServiceModeSchema,
  table_session_id: z.string().nullable(),
  status: OrderStatus,
  order_number: integer().nullable(),
  business_date: z.string(),
  client_reference: z.string().nullable(),
  is_test: z.boolean(),
  source: z.enum(['pos', 'qr']).optional(),
  version: integer(),
  subtotal_minor: integer(),
  discount_minor: integer(),
  total_minor: integer(),
  created_at: z.string(),
  confirmed_at: z.string().nullable(),
  lines: z.array(OrderLineDto),
  batches: z.array(PreparationBatchDto),
});

export type OrderLineModifierDto = z.infer<typeof OrderLineModifierDto>;
export type OrderLineDto = z.infer<typeof OrderLineDto>;
export type PreparationBatchDto = z.infer<typeof PreparationBatchDto>;
export type OrderDto = z.infer<typeof OrderDto>;
