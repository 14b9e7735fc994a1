import { z } from 'zod';
import type { IpcCommandName, IpcEventName, IpcEvents, IpcResult } from './ipc-contract';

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

/**
 * The checked results, by command, and the checked events, by name. Both tables are keyed by the
 * contract's own names (ipc-contract.ts), and each schema's output must be exactly the type the
 * contract gives that result: a renamed command, a member added to or dropped from a record, or a
 * schema that no longer matches its record fails the type check.
 */
const RESULT_CHECKS = {
  app_state: AppStateSchema,
  activation_set: AppStateSchema,
  activation_clear: AppStateSchema,
  print_enqueue_auto: EnqueueAutoResultSchema,
  print_attach_receipt: PrintJobSchema,
  print_enqueue_manual: PrintJobSchema,
  print_enqueue_test: PrintJobSchema,
  print_job_cancel: PrintJobSchema,
  print_job_get: PrintJobSchema.nullable(),
  print_recovery_take: PrintRecoverySchema,
} satisfies { [C in IpcCommandName]?: z.ZodType };

const EVENT_CHECKS = {
  'print-job-updated': PrintJobSchema,
} satisfies { [E in IpcEventName]?: z.ZodType };

/** True when A and B are each assignable to the other. */
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type ResultsMatch = { [C in keyof typeof RESULT_CHECKS]: Same<z.output<(typeof RESULT_CHECKS)[C]>, IpcResult<C>> };
type EventsMatch = { [E in keyof typeof EVENT_CHECKS]: Same<z.output<(typeof EVENT_CHECKS)[E]>, IpcEvents[E]> };
// A `false` here names the command or event whose schema and contract type differ.
const resultsMatch: { [C in keyof ResultsMatch]: true } = {} as ResultsMatch;
const eventsMatch: { [E in keyof EventsMatch]: true } = {} as EventsMatch;
void resultsMatch;
void eventsMatch;

function checksOf<K extends string>(schemas: Partial<Record<K, z.ZodType>>): Partial<Record<K, Check>> {
  const checks: Partial<Record<K, Check>> = {};
  for (const [name, schema] of Object.entries(schemas) as [K, z.ZodType][]) checks[name] = checkWith(schema);
  return checks;
}

export const RESULT_SCHEMAS: Partial<Record<IpcCommandName, Check>> = checksOf<IpcCommandName>(RESULT_CHECKS);
export const EVENT_SCHEMAS: Partial<Record<IpcEventName, Check>> = checksOf<IpcEventName>(EVENT_CHECKS);
