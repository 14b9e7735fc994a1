// Floor areas, tables and their open checks (table sessions), and the owner's table commands.
import { z } from 'zod';
import { normalizeDigits, normalizeName } from '../text.ts';
import { commandId, displayName, integer, intRange, nameChecks, positiveInteger, sortOrder, text, uuid } from './common.ts';

export const ZONE_NAME_MAX = 40;
export const TABLE_LABEL_MAX = 20;
export const TABLE_SEATS_MIN = 1;
export const TABLE_SEATS_MAX = 50;
export const BULK_TABLE_MAX = 200;
const BULK_ZONES_MAX = 30;

export const ZoneDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  name: z.string(),
  sort_order: integer(),
  active: z.boolean(),
  version: integer(),
  created_at: z.string(),
  updated_at: z.string(),
});
export type ZoneDto = z.infer<typeof ZoneDto>;

export const TableDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  zone_id: z.string().nullable(),
  label: text(0, TABLE_LABEL_MAX),
  seats: intRange(TABLE_SEATS_MIN, TABLE_SEATS_MAX).nullable(),
  sort_order: integer(),
  active: z.boolean(),
  version: integer(),
  created_at: z.string(),
  updated_at: z.string(),
});
export type TableDto = z.infer<typeof TableDto>;

export const TableSessionStatusSchema = z.enum(['open', 'closed']);

export const TableSessionDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  table_id: z.string(),
  status: TableSessionStatusSchema,
  opened_at: z.string(),
  opened_by: z.string(),
  closed_at: z.string().nullable(),
  closed_by: z.string().nullable(),
  version: integer(),
});
export type TableSessionDto = z.infer<typeof TableSessionDto>;

export const OpenTableSessionCommand = z.object({
  command_id: commandId,
  table_id: uuid(),
  device_id: uuid().nullable().optional(),
});

export const CloseTableSessionCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
});

// Table labels are printed and compared with ASCII digits, whatever the owner typed.
export function normalizeTableLabel(value: string): string {
  return normalizeName(normalizeDigits(value));
}

export const TableLabelSchema = z
  .string()
  .transform(normalizeTableLabel)
  .pipe(nameChecks(1, TABLE_LABEL_MAX, { min: 'table label is required' }));

export const ZoneNameSchema = displayName(1, ZONE_NAME_MAX);

const tableCount = intRange(0, BULK_TABLE_MAX);

// A bare zone name means that zone without a count.
export const BulkZoneEntry = z.union([
  ZoneNameSchema.transform((name) => ({ name })),
  z.object({ name: ZoneNameSchema, count: tableCount.optional() }),
]);

export const BulkCreateTablesCommand = z.object({
  command_id: commandId,
  count: tableCount.default(0),
  zones: z.array(BulkZoneEntry).max(BULK_ZONES_MAX).default([]),
});

export const CreateZoneCommand = z.object({
  command_id: commandId,
  name: ZoneNameSchema,
  sort_order: sortOrder.default(0),
});

export const UpdateZoneCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  name: ZoneNameSchema,
  sort_order: sortOrder.optional(),
});

const seats = intRange(TABLE_SEATS_MIN, TABLE_SEATS_MAX);

export const CreateTableCommand = z.object({
  command_id: commandId,
  zone_id: uuid().nullable().default(null),
  label: TableLabelSchema,
  seats: seats.nullable().default(null),
  sort_order: sortOrder.default(0),
});

export const UpdateTableCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  zone_id: uuid().nullable().optional(),
  label: TableLabelSchema.optional(),
  seats: seats.nullable().optional(),
  sort_order: sortOrder.optional(),
});

export const ArchiveTableCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger().optional(),
});

export const TransferOrderTableCommand = z.object({
  command_id: commandId,
  target_table_id: uuid(),
  expected_order_version: positiveInteger(),
});
