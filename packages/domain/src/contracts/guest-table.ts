// Guests' calls and order requests from a table: what the staff see, what the owner sets up, and
// what a guest's phone sends and receives. No guest record carries an id of a tenant, branch,
// table, order, user or session.
import { z } from 'zod';
import { allDifferent, commandId, integer, intRange, positiveInteger, uuid } from './common.ts';

export const TABLE_CALL_TTL_MINUTES = 15;
export const TABLE_CALL_COOLDOWN_SECONDS = 60;
export const GUEST_REQUEST_TTL_MINUTES = 10;
export const GUEST_ACTIVITY_POLL_MS = 10_000;
export const GUEST_REQUEST_POLL_MS = 5_000;
export const TABLE_MUTE_MINUTES = 60;
export const GUEST_ORDER_MAX_LINES = 20;
export const GUEST_ORDER_MAX_LINE_QUANTITY = 10;
export const GUEST_ORDER_MAX_ITEMS = 40;
export const GUEST_ORDER_MAX_OPTIONS = 10;
export const GUEST_BODY_MAX_BYTES = 8 * 1024;
export const TABLE_TOKEN_LENGTH = 26;

export const GUEST_TOKEN_HEADER = 'x-morvat-table-token';

// 128 random bits in lower-case RFC 4648 base-32; the back end keeps only its SHA-256.
export const TableToken = z.string().regex(/^[a-z2-7]{26}$/);
export const TableTokenHash = z.string().regex(/^[0-9a-f]{64}$/);

export const TableCallKindSchema = z.enum(['waiter', 'bill']);
export type TableCallKind = z.infer<typeof TableCallKindSchema>;

export const TableCallDto = z.object({
  id: z.string(),
  table_id: z.string(),
  kind: TableCallKindSchema,
  created_at: z.string(),
  expires_at: z.string(),
});
export type TableCallDto = z.infer<typeof TableCallDto>;

export const GuestOrderItem = z.strictObject({
  product_id: uuid(),
  variant_id: uuid(),
  option_ids: z.array(uuid()).max(GUEST_ORDER_MAX_OPTIONS).refine(allDifferent, 'option_ids must be unique'),
  quantity: intRange(1, GUEST_ORDER_MAX_LINE_QUANTITY),
});
export type GuestOrderItem = z.infer<typeof GuestOrderItem>;

// Prices of a guest's request are indicative: the back end prices again on accept and on confirm.
export const GuestOrderRequestDto = z.object({
  id: z.string(),
  table_id: z.string(),
  items: z.array(GuestOrderItem),
  created_at: z.string(),
  expires_at: z.string(),
});
export type GuestOrderRequestDto = z.infer<typeof GuestOrderRequestDto>;

// Expiry is judged against server_time, so a drifting device clock does not matter.
export const GuestActivityDto = z.object({
  calls: z.array(TableCallDto),
  requests: z.array(GuestOrderRequestDto),
  server_time: z.string(),
});
export type GuestActivityDto = z.infer<typeof GuestActivityDto>;

export const AcknowledgeTableCallCommand = z.strictObject({ command_id: commandId });

// Without line_indexes every line is accepted (and one unavailable line fails the whole command).
export const AcceptGuestOrderCommand = z.strictObject({
  command_id: commandId,
  order_id: uuid(),
  line_indexes: z
    .array(intRange(0, GUEST_ORDER_MAX_LINES - 1))
    .min(1)
    .max(GUEST_ORDER_MAX_LINES)
    .refine(allDifferent, 'line_indexes must be unique')
    .optional(),
});
export type AcceptGuestOrderCommand = z.infer<typeof AcceptGuestOrderCommand>;

// The lines an accept keeps, in request order.
export function acceptedLines<T>(items: readonly T[], lineIndexes: readonly number[] | undefined): T[] {
  if (lineIndexes === undefined) return [...items];
  const keep = new Set(lineIndexes);
  return items.filter((_, index) => keep.has(index));
}

export const GuestRejectReasonSchema = z.enum(['unavailable', 'unclear', 'staff_coming']);
export type GuestRejectReason = z.infer<typeof GuestRejectReasonSchema>;

export const RejectGuestOrderCommand = z.strictObject({
  command_id: commandId,
  reason: GuestRejectReasonSchema,
});

// Owner side: guest features, table codes and mute.
export const UpdateGuestFeaturesCommand = z.strictObject({
  command_id: commandId,
  expected_version: positiveInteger(),
  table_calls_enabled: z.boolean(),
  qr_ordering_enabled: z.boolean(),
});

export const GuestFeaturesDto = z.object({
  version: integer(),
  table_calls_enabled: z.boolean(),
  qr_ordering_enabled: z.boolean(),
  menu_published: z.boolean(),
});

export const TableCodeDto = z.object({
  id: z.string(),
  table_id: z.string(),
  created_at: z.string(),
  guest_muted_until: z.string().nullable(),
});

export const TableCodesDto = z.object({
  codes: z.array(TableCodeDto),
  public_menu_url: z.string().nullable(),
});

export const IssueTableCodeCommand = z.strictObject({
  command_id: commandId,
  code_id: uuid(),
  token_hash: TableTokenHash,
});

export const RevokeTableCodeCommand = z.strictObject({ command_id: commandId });

export const MuteTableCodeCommand = z.strictObject({ command_id: commandId, muted: z.boolean() });

// The guest's page.
export const GuestTableStateDto = z.object({
  table_label: z.string(),
  menu_slug: z.string().nullable(),
  calls: z.boolean(),
  ordering: z.boolean(),
});

export const GuestTableCallBody = z.strictObject({ kind: TableCallKindSchema });

export const GuestTableCallResult = z.object({
  outcome: z.enum(['sent', 'already_open', 'cooldown', 'unavailable', 'limited']),
  retry_after_s: z.number().optional(),
});

export const GuestCatalogOptionDto = z.object({
  id: z.string(),
  name: z.string(),
  price_minor: integer(),
  available: z.boolean(),
});

export const GuestCatalogGroupDto = z.object({
  id: z.string(),
  name: z.string(),
  min_select: integer(),
  max_select: integer(),
  options: z.array(GuestCatalogOptionDto),
});

export const GuestCatalogProductDto = z.object({
  id: z.string(),
  name: z.string(),
  name_en: z.string().nullable(),
  category_id: z.string().nullable(),
  available: z.boolean(),
  variants: z.array(z.object({ id: z.string(), name: z.string(), price_minor: integer() })),
  modifier_groups: z.array(GuestCatalogGroupDto),
});

export const GuestOrderCatalogDto = z.object({
  categories: z.array(z.object({ id: z.string(), name: z.string() })),
  products: z.array(GuestCatalogProductDto),
});

export const GuestOrderRequestBody = z.strictObject({
  request_id: uuid(),
  items: z
    .array(GuestOrderItem)
    .min(1)
    .max(GUEST_ORDER_MAX_LINES)
    .refine(
      (items) => items.reduce((sum, item) => sum + item.quantity, 0) <= GUEST_ORDER_MAX_ITEMS,
      `at most ${GUEST_ORDER_MAX_ITEMS} items in total`,
    ),
});
export type GuestOrderRequestBody = z.infer<typeof GuestOrderRequestBody>;

export const GuestOrderRequestStatusSchema = z.enum(['pending', 'accepted', 'rejected', 'cancelled', 'expired']);

export const GuestOrderRequestStateDto = z.object({
  status: GuestOrderRequestStatusSchema,
  reason: GuestRejectReasonSchema.nullable(),
  expires_at: z.string(),
});

// "sent" also answers a repeat of the same request and carries its current status: read status.
export const GuestOrderSubmitResult = z.object({
  outcome: z.enum(['sent', 'already_pending', 'unavailable', 'unavailable_items', 'refused', 'limited']),
  status: GuestOrderRequestStatusSchema.optional(),
  reason: GuestRejectReasonSchema.nullable().optional(),
  expires_at: z.string().optional(),
  unavailable_lines: z.array(integer()).optional(),
});
