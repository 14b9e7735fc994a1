// Staff on the device (list, unlock, session) and the owner's staff management.
import { z } from 'zod';
import { normalizeDigits, trimWhiteSpace } from '../text.ts';
import { DELEGABLE_PERMISSIONS, STAFF_ROLES } from '../permissions.ts';
import { commandId, displayName, NAME_MIN, positiveInteger, uuid, integer } from './common.ts';

export const STAFF_NAME_MAX = 80;
export const STAFF_PIN_MIN = 4;
export const STAFF_PIN_MAX = 6;

export const StaffRoleSchema = z.enum(STAFF_ROLES);
export const StaffStatusSchema = z.enum(['active', 'inactive']);
export type StaffStatus = z.infer<typeof StaffStatusSchema>;

const PIN_FORMAT = /^[0-9]{4,6}$/;
const PIN_MESSAGE = 'PIN must be 4 to 6 digits';

// A PIN as typed: Arabic digits become ASCII and surrounding white space goes.
const typedPin = z.string().transform((value) => trimWhiteSpace(normalizeDigits(value)));

export const StaffPinInputSchema = typedPin.pipe(z.string().regex(PIN_FORMAT, PIN_MESSAGE));

const DENIED_PINS = new Set([
  '1234', '4321', '0123', '3210', '12345', '54321', '01234', '43210',
  '123456', '654321', '012345', '543210', '1122', '1212', '2020', '2580', '111222', '123123',
]);

// Tested on a PIN of ASCII digits: one repeated digit, a straight run up or down, or a common pattern.
export function isWeakPin(pin: string): boolean {
  if (DENIED_PINS.has(pin)) return true;
  const digits = [...pin].map(Number);
  const steps = digits.slice(1).map((digit, i) => digit - digits[i]!);
  return [0, 1, -1].some((step) => steps.every((s) => s === step));
}

// The PIN that the owner sets carries a strength rule; the PIN typed to unlock does not.
export const StaffPinSchema = typedPin.pipe(
  z
    .string()
    .regex(PIN_FORMAT, PIN_MESSAGE)
    .refine((pin) => !isWeakPin(pin), 'PIN is too weak'),
);

export const StaffUnlockCommand = z.object({
  staff_id: uuid(),
  pin: StaffPinInputSchema,
});
export type StaffUnlockCommand = z.infer<typeof StaffUnlockCommand>;

export const StaffMemberDto = z.object({
  id: z.string(),
  user_id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  display_name: z.string(),
  role: StaffRoleSchema,
  status: StaffStatusSchema,
  version: integer(),
  created_at: z.string(),
  updated_at: z.string(),
  deactivated_at: z.string().nullable(),
  granted_permissions: z.array(z.string()),
});
export type StaffMemberDto = z.infer<typeof StaffMemberDto>;

export const StaffSessionDto = z.object({
  id: z.string(),
  device_id: z.string(),
  branch_id: z.string(),
  membership_id: z.string(),
  user_id: z.string(),
  display_name: z.string(),
  role: StaffRoleSchema,
  expires_at: z.string(),
});
export type StaffSessionDto = z.infer<typeof StaffSessionDto>;

export const PosStaffEntry = z.object({ id: z.string(), display_name: z.string(), role: StaffRoleSchema });

export const CreateStaffCommand = z.object({
  command_id: commandId,
  display_name: displayName(NAME_MIN, STAFF_NAME_MAX),
  role: StaffRoleSchema,
  pin: StaffPinSchema,
});

export const UpdateStaffCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  role: StaffRoleSchema,
});

export const ResetStaffPinCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger().optional(),
  pin: StaffPinSchema,
});

export const DeactivateStaffCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger().optional(),
});

export const SetStaffPermissionCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  permission: z.enum(DELEGABLE_PERMISSIONS),
  granted: z.boolean(),
});
