// Offline work: the staff grant that allows it, the operations that travel through the outbox, and
// the push with which they reach the back end.
import { z } from 'zod';
import { commandId, displayName, integer, jsonObject, occurredAt, positiveInteger, uuid } from './common.ts';
import { StaffRoleSchema } from './staff.ts';

export const OFFLINE_GRANT_TTL_SECONDS = 12 * 60 * 60;
export const MAX_OFFLINE_WINDOW_SECONDS = 24 * 60 * 60;
export const SYNC_PUSH_MAX_OPERATIONS = 100;
export const SYNC_PUSH_MAX_BYTES = 64 * 1024;

export const OfflineStaffGrantPayload = z.object({
  grant_id: z.string(),
  tenant_id: z.string(),
  branch_id: z.string(),
  device_id: z.string(),
  staff_id: z.string(),
  user_id: z.string(),
  role: StaffRoleSchema,
  display_name: z.string(),
  permissions: z.array(z.string()),
  issued_at: z.string(),
  expires_at: z.string(),
});

// Kept exactly as received; the POS neither reads nor tests the signature.
export const SignedOfflineStaffGrant = z.object({
  payload: OfflineStaffGrantPayload,
  signature: z.string(),
});
export type OfflineStaffGrantPayload = z.infer<typeof OfflineStaffGrantPayload>;
export type SignedOfflineStaffGrant = z.infer<typeof SignedOfflineStaffGrant>;

// The order commands that may be queued offline. Cancelling an order or a line is online only: those
// commands may carry a manager's PIN, which must never rest in the device's outbox.
export const OFFLINE_ORDER_COMMAND_TYPES = [
  'order.create_draft',
  'order.add_line',
  'order.update_quantity',
  'order.remove_draft_line',
  'order.confirm',
  'order.add_batch',
] as const;

export const SYNC_COMMAND_TYPES = [
  ...OFFLINE_ORDER_COMMAND_TYPES,
  'payment.settle',
  'shift.open',
  'shift.cash_movement',
  'shift.close',
] as const;

export const SyncCommandTypeSchema = z.enum(SYNC_COMMAND_TYPES);
export type SyncCommandType = z.infer<typeof SyncCommandTypeSchema>;
export type OfflineOrderCommandType = (typeof OFFLINE_ORDER_COMMAND_TYPES)[number];

export const isOfflineOrderCommandType = (type: string): type is OfflineOrderCommandType =>
  (OFFLINE_ORDER_COMMAND_TYPES as readonly string[]).includes(type);

export const SyncOperationInputSchema = z.object({
  command_id: commandId,
  command_type: SyncCommandTypeSchema,
  schema_version: positiveInteger().default(1),
  aggregate_id: uuid().nullable().optional(),
  occurred_at: occurredAt,
  payload: jsonObject(),
});
export type SyncOperationInput = z.infer<typeof SyncOperationInputSchema>;

export const SyncPushCommand = z.object({
  device_id: uuid(),
  operations: z.array(SyncOperationInputSchema).min(1).max(SYNC_PUSH_MAX_OPERATIONS),
});
export type SyncPushCommand = z.infer<typeof SyncPushCommand>;

export const SyncOperationStatusSchema = z.enum(['accepted', 'rejected', 'conflict']);
export type SyncOperationStatus = z.infer<typeof SyncOperationStatusSchema>;

export const SyncResolutionSchema = z.enum(['kept', 'discarded', 'reissued']);
export type SyncResolution = z.infer<typeof SyncResolutionSchema>;

export const SyncPushResultItem = z.object({
  command_id: z.string(),
  status: SyncOperationStatusSchema,
  result_code: z.string(),
  replayed: z.boolean(),
  response_body: z.unknown(),
});
export type SyncPushResultItem = z.infer<typeof SyncPushResultItem>;

export const SyncOperationDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  device_id: z.string(),
  command_id: z.string(),
  command_type: z.string(),
  schema_version: integer(),
  actor_user_id: z.string(),
  aggregate_id: z.string().nullable(),
  occurred_at: z.string(),
  received_at: z.string(),
  status: SyncOperationStatusSchema,
  result_code: z.string(),
  response_body: z.unknown(),
  resolution: SyncResolutionSchema.nullable(),
  resolved_at: z.string().nullable(),
  resolved_by: z.string().nullable(),
});
export type SyncOperationDto = z.infer<typeof SyncOperationDto>;

export const ResolveSyncOperationCommand = z.object({
  command_id: commandId,
  resolution: SyncResolutionSchema,
  note: displayName(1, 200).optional(),
});
