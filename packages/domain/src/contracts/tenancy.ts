// The café, its branches and the branch snapshot with which the POS starts.
import { z } from 'zod';
import { normalizePhone, trimWhiteSpace } from '../text.ts';
import { CatalogDto } from './catalog.ts';
import { commandId, displayName, integer, NAME_MIN, positiveInteger, text } from './common.ts';
import { TableDto, ZoneDto } from './tables.ts';

export const TenantRoleSchema = z.enum(['owner']);
export type TenantRole = z.infer<typeof TenantRoleSchema>;

export const PaymentTimingSchema = z.enum(['pay_first', 'pay_later']);
export type PaymentTiming = z.infer<typeof PaymentTimingSchema>;

// Fixed for every branch and sent read-only, so that clients never build them in.
export const BRANCH_TIMEZONE = 'Africa/Cairo';
export const BRANCH_CURRENCY = 'EGP';
export const BRANCH_LOCALE = 'ar-EG';

export const CAFE_NAME_MAX = 80;
export const BRANCH_NAME_MAX = 60;
export const RECEIPT_FOOTER_MAX = 200;

// Lower-case Crockford base-32: digits and letters without i, l, o and u. It names a branch in
// addresses and grants nothing.
export const BRANCH_PUBLIC_CODE_PATTERN = /^[0-9a-hjkmnp-tv-z]{10}$/;
export const BranchPublicCode = z.string().regex(BRANCH_PUBLIC_CODE_PATTERN);
export const isBranchPublicCode = (value: string): boolean => BRANCH_PUBLIC_CODE_PATTERN.test(value);

export const CafeDto = z.object({
  id: z.string(),
  name: z.string(),
  role: TenantRoleSchema,
  created_at: z.string(),
});
export type CafeDto = z.infer<typeof CafeDto>;

export const BranchDto = z.object({
  id: z.string(),
  public_code: z.string(),
  cafe_id: z.string(),
  version: integer(),
  timezone: z.literal(BRANCH_TIMEZONE),
  currency: z.literal(BRANCH_CURRENCY),
  locale: z.literal(BRANCH_LOCALE),
  settings: z.object({
    name: z.string(),
    phone: z.string().regex(/^\+?[0-9]{8,15}$/).nullable(),
    dine_in_enabled: z.boolean(),
    takeaway_enabled: z.boolean(),
    dine_in_payment_timing: PaymentTimingSchema,
    takeaway_payment_timing: PaymentTimingSchema,
    receipt_footer: text(0, RECEIPT_FOOTER_MAX),
  }),
  // Older back ends omit the guest switches: absent means off.
  table_calls_enabled: z.boolean().optional().transform((v) => v ?? false),
  qr_ordering_enabled: z.boolean().optional().transform((v) => v ?? false),
  created_at: z.string(),
  updated_at: z.string(),
});
export type BranchDto = z.infer<typeof BranchDto>;

export const PosBootstrapDto = z.object({
  branch: BranchDto,
  catalog: CatalogDto,
  zones: z.array(ZoneDto),
  tables: z.array(TableDto),
  permissions: z.array(z.string()),
});
export type PosBootstrapDto = z.infer<typeof PosBootstrapDto>;

// Café and branch setup (the owner console's).

// Null, or a text: empty after trimming becomes null; anything else must be a phone number, and the
// normalised number is what is kept.
export const phoneRule = z
  .string()
  .nullable()
  .transform((value, ctx) => {
    if (value === null || trimWhiteSpace(value) === '') return null;
    const phone = normalizePhone(value);
    if (phone === null) {
      ctx.addIssue({ code: 'custom', message: 'must be a phone number of 8 to 15 digits' });
      return z.NEVER;
    }
    return phone;
  });

export const CreateCafeCommand = z.object({
  command_id: commandId,
  name: displayName(NAME_MIN, CAFE_NAME_MAX),
});

export const CreateBranchCommand = z.object({
  command_id: commandId,
  name: displayName(NAME_MIN, BRANCH_NAME_MAX),
  phone: phoneRule.optional().transform((v) => v ?? null),
});

// Inner white space and line breaks of the footer stay: it is printed as written.
export const receiptFooter = z
  .string()
  .transform((value) => trimWhiteSpace(value.normalize('NFC')))
  .pipe(text(0, RECEIPT_FOOTER_MAX));

export const BranchSettings = z
  .object({
    name: displayName(NAME_MIN, BRANCH_NAME_MAX),
    phone: phoneRule,
    dine_in_enabled: z.boolean(),
    takeaway_enabled: z.boolean(),
    dine_in_payment_timing: PaymentTimingSchema,
    takeaway_payment_timing: PaymentTimingSchema,
    receipt_footer: receiptFooter,
  })
  .superRefine((settings, ctx) => {
    if (!settings.dine_in_enabled && !settings.takeaway_enabled) {
      ctx.addIssue({
        code: 'custom',
        message: 'at least one service mode must be enabled',
        path: ['takeaway_enabled'],
      });
    }
  });
export type BranchSettings = z.infer<typeof BranchSettings>;

export const DEFAULT_BRANCH_SETTINGS = Object.freeze({
  dine_in_enabled: true,
  takeaway_enabled: true,
  dine_in_payment_timing: 'pay_later',
  takeaway_payment_timing: 'pay_first',
  receipt_footer: '',
} as const);

export const UpdateBranchSettingsCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  settings: BranchSettings,
});
