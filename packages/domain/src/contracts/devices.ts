// Devices of a branch: registration, promotion to primary and the signed challenge that proves a
// terminal still holds the key it registered with.
import { z } from 'zod';
import { trimWhiteSpace } from '../text.ts';
import { commandId, displayName, integer, positiveInteger, unitBounds, uuid } from './common.ts';

export const DEVICE_LABEL_MAX = 40;
export const DEVICE_FORCE_REASON_MAX = 200;

// A branch has at most one active primary device: the one that may sell without internet.
export const DeviceKindSchema = z.enum(['primary', 'secondary']);
export type DeviceKind = z.infer<typeof DeviceKindSchema>;

export const DeviceStatusSchema = z.enum(['active', 'revoked']);
export type DeviceStatus = z.infer<typeof DeviceStatusSchema>;

export const DeviceLabel = displayName(1, DEVICE_LABEL_MAX);

const BASE64_CHARACTERS = /^[A-Za-z0-9+/=]*$/;

// Trimmed, 16 to 512 UTF-16 units of the standard base64 alphabet (padding included).
const base64Text = (message: string) =>
  z
    .string()
    .transform(trimWhiteSpace)
    .pipe(unitBounds(16, 512).refine((value) => BASE64_CHARACTERS.test(value), message));

export const DevicePublicKeyBase64 = base64Text('Public key must be valid base64');

export const DeviceDto = z.object({
  id: uuid(),
  branch_id: uuid(),
  label: z.string(),
  kind: DeviceKindSchema,
  status: DeviceStatusSchema,
  has_public_key: z.boolean(),
  created_at: z.string(),
  last_seen_at: z.string().nullable(),
  revoked_at: z.string().nullable(),
  version: integer(),
});
export type DeviceDto = z.infer<typeof DeviceDto>;

export const RegisterDeviceCommand = z.object({
  command_id: commandId,
  label: DeviceLabel,
  kind: DeviceKindSchema,
  public_key: DevicePublicKeyBase64,
});
export type RegisterDeviceCommand = z.infer<typeof RegisterDeviceCommand>;

export const FORCE_REASON_REQUIRED = 'Reason is required when forcing primary device replacement';

export const PromotePrimaryDeviceCommand = z
  .object({
    command_id: commandId,
    expected_version: positiveInteger(),
    force: z.boolean().optional().default(false),
    reason: displayName(1, DEVICE_FORCE_REASON_MAX).optional(),
  })
  .superRefine((command, ctx) => {
    if (command.force && (command.reason === undefined || command.reason === '')) {
      ctx.addIssue({ code: 'custom', path: ['reason'], message: FORCE_REASON_REQUIRED });
    }
  });
export type PromotePrimaryDeviceCommand = z.infer<typeof PromotePrimaryDeviceCommand>;

export const VerifyDeviceChallengeCommand = z.object({
  challenge_token: unitBounds(16, 1024),
  signature: base64Text('Signature must be valid base64'),
});
export type VerifyDeviceChallengeCommand = z.infer<typeof VerifyDeviceChallengeCommand>;

// The back end's challenge: the terminal signs `nonce` and sends the token back with the signature.
export const DeviceChallengeDto = z.object({
  nonce: z.string(),
  challenge_token: z.string(),
});
export type DeviceChallengeDto = z.infer<typeof DeviceChallengeDto>;
