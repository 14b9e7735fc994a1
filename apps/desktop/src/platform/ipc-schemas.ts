import { z } from 'zod';
import type { IpcCommandName, IpcEventName } from './ipc-contract';

/**
 * Run-time checks of the results and events the shell takes decisions on (which screen boots,
 * whether a print job exists and in which state). A check keeps only the members named here.
 */

// The pages' policy refuses string evaluation: never let the checker probe for it.
z.config({ jitless: true });

const nonEmpty = z.string().min(1);

export const DeviceSettingsSchema = z.object({
  printer: z.string().nullable(),
  paper: z.enum(['58', '80']),
  drawer_pulse: z.boolean(),
  autostart: z.boolean(),
  kiosk: z.boolean(),
  language: z.enum(['ar', 'en']),
});

export const ActivationSchema = z.object({
  tenant_id: z.string().nullable().optional(),
  branch_id: nonEmpty,
  branch_code: nonEmpty,
  device_id: nonEmpty,
  device_kind: z.enum(['primary', 'secondary']),
  label: z.string(),
});

export const DatabaseHealthSchema = z.union([
  z.object({ status: z.literal('none') }),
  z.object({ status: z.literal('ok') }),
  z.object({
    status: z.enum(['corrupt', 'migration_failed', 'schema_too_new', 'unavailable', 'activation_damaged']),
    detail: z.string(),
  }),
]);

export const AppStateSchema = z.object({
  version: z.string(),
  os: z.enum(['windows', 'linux', 'macos', 'android']),
  printing_supported: z.boolean(),
  api_origin: z.string(),
  web_origin: z.string(),
  activation: ActivationSchema.nullable(),
  settings: DeviceSettingsSchema,
  database: DatabaseHealthSchema,
  clock_trusted: z.boolean(),
  updates_configured: z.boolean(),
  free_disk_bytes: z.number().nullable(),
});

export const PrintJobSchema = z.object({
  id: nonEmpty,
  kind: z.enum(['auto', 'manual', 'test']),
  settlement_id: z.string().nullable(),
  receipt_id: z.string().nullable(),
  copies: z.number().int(),
  paper: z.enum(['58', '80']),
  printer: z.string().nullable(),
  status: z.enum([
    'awaiting_receipt',
    'queued',
    'printing',
    'dispatched',
    'failed',
    'ambiguous',
    'expired',
    'cancelled',
  ]),
  error_code: z.string().nullable(),
  created_at: z.number(),
  updated_at: z.number(),
});

export const PrintRecoverySchema = z.object({
  ambiguous: z.array(PrintJobSchema),
  expired: z.array(PrintJobSchema),
  resumable: z.array(z.object({ job: PrintJobSchema, context: z.record(z.string(), z.unknown()) })),
});

export const EnqueueAutoResultSchema = z.object({ job: PrintJobSchema, created: z.boolean() });

export type CheckResult = { ok: true; value: unknown } | { ok: false; description: string };
export type Check = (value: unknown) => CheckResult;

function checkWith(schema: z.ZodType): Check {
  return (value) => {
    const parsed = schema.safeParse(value);
    if (parsed.success) return { ok: true, value: parsed.data };
    const description = parsed.error.issues
      .map((issue) => `${issue.path.length ? issue.path.join('.') : 'value'}: ${issue.message}`)
      .join('; ');
    return { ok: false, description };
  };
}

const appState = checkWith(AppStateSchema);
const printJob = checkWith(PrintJobSchema);

export const RESULT_SCHEMAS: Partial<Record<IpcCommandName, Check>> = {
  app_state: appState,
  activation_set: appState,
  activation_clear: appState,
  print_enqueue_auto: checkWith(EnqueueAutoResultSchema),
  print_attach_receipt: printJob,
  print_enqueue_manual: printJob,
  print_enqueue_test: printJob,
  print_job_cancel: printJob,
  print_job_get: checkWith(PrintJobSchema.nullable()),
  print_recovery_take: checkWith(PrintRecoverySchema),
};

export const EVENT_SCHEMAS: Partial<Record<IpcEventName, Check>> = {
  'print-job-updated': printJob,
};
