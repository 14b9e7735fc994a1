/**
 * The command and event contract between the page and the native side: every command's argument
 * object and result. Records the shell decides on are checked at run time (ipc-schemas.ts); the rest
 * is the native side's own output and is used as typed.
 */

import type { OutboxCounts, OutboxInput, OutboxItem, OutboxItemPatch } from '@morvat/offline/offline-store';

export type Language = 'ar' | 'en';
export type Paper = '58' | '80';
export type Os = 'windows' | 'linux' | 'macos' | 'android';
export type DeviceKind = 'primary' | 'secondary';

export interface DeviceSettings {
  printer: string | null;
  paper: Paper;
  drawer_pulse: boolean;
  autostart: boolean;
  kiosk: boolean;
  language: Language;
}

export interface ActivationRecord {
  tenant_id?: string | null;
  branch_id: string;
  branch_code: string;
  device_id: string;
  device_kind: DeviceKind;
  label: string;
}

export type ProblemStatus =
  | 'corrupt'
  | 'migration_failed'
  | 'schema_too_new'
  | 'unavailable'
  | 'activation_damaged';

export type DatabaseHealth =
  | { status: 'none' }
  | { status: 'ok' }
  | { status: ProblemStatus; detail: string };

export interface AppState {
  version: string;
  os: Os;
  printing_supported: boolean;
  api_origin: string;
  web_origin: string;
  activation: ActivationRecord | null;
  settings: DeviceSettings;
  database: DatabaseHealth;
  clock_trusted: boolean;
  updates_configured: boolean;
  free_disk_bytes: number | null;
}

export type PrintJobKind = 'auto' | 'manual' | 'test';
export type PrintJobStatus =
  | 'awaiting_receipt'
  | 'queued'
  | 'printing'
  | 'dispatched'
  | 'failed'
  | 'ambiguous'
  | 'expired'
  | 'cancelled';

export interface PrintJob {
  id: string;
  kind: PrintJobKind;
  settlement_id: string | null;
  receipt_id: string | null;
  copies: number;
  paper: Paper;
  printer: string | null;
  status: PrintJobStatus;
  error_code: string | null;
  created_at: number;
  updated_at: number;
}

export interface PrintRecovery {
  ambiguous: PrintJob[];
  expired: PrintJob[];
  resumable: { job: PrintJob; context: Record<string, unknown> }[];
}

export interface EnqueueAutoResult {
  job: PrintJob;
  created: boolean;
}

export type PrinterStatus = 'ready' | 'offline' | 'error' | 'unknown';

export interface PrinterInfo {
  name: string;
  is_default: boolean;
  status: PrinterStatus;
  label?: string | null;
}

export interface UnreportedAttempt {
  job_id: string;
  receipt_id: string;
  outcome: 'printed' | 'failed';
}

export type AttemptMark = 'acknowledged' | 'terminal' | 'retry_later';

export interface RasterCopy {
  width: number;
  height: number;
  data: string;
}

export interface AvailableUpdate {
  version: string;
  notes: string | null;
}

export interface UpdateStatus {
  configured: boolean;
  available: AvailableUpdate | null;
}

export type OpenWebTarget = 'owner_console' | 'signup' | 'home';

/**
 * The largest request body, in UTF-8 bytes, that api_request forwards; a larger one is refused with
 * BODY_TOO_LARGE before anything is sent. The native proxy holds the same limit.
 */
export const API_REQUEST_MAX_BODY_BYTES = 65_536;

export interface ApiRequest {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE';
  path: string;
  body?: string;
}

export interface ApiResponse {
  status: number;
  text: string;
  clock_trusted: boolean;
}

/** One queued command as the native store reads it: the input's nine members, the last its wire size. */
export type OutboxInputRecord = OutboxInput & { aggregate_id: string | null; wire_bytes: number };

type NoArgs = Record<string, never>;
type Json = unknown;

/** Every command: [argument object, result]. */
export interface IpcCommands {
  app_state: [NoArgs, AppState];
  app_set_busy: [{ busy: boolean }, null];
  app_exit: [NoArgs, null];
  open_web: [{ target: OpenWebTarget }, null];
  settings_get: [NoArgs, DeviceSettings];
  settings_set: [{ settings: DeviceSettings }, DeviceSettings];
  store_meta_get: [{ key: string }, Json];
  store_meta_set: [{ key: string; value: Json }, null];
  store_orders_list: [{ branch_id: string }, Json[]];
  store_orders_put: [{ order: Json }, null];
  store_outbox_enqueue_batch: [{ inputs: OutboxInputRecord[] }, OutboxItem[]];
  store_outbox_claim: [
    { branch_id: string; max_items: number; max_bytes: number; now: number },
    OutboxItem[],
  ];
  store_outbox_get: [{ command_id: string }, OutboxItem | null];
  store_outbox_list: [{ branch_id?: string }, OutboxItem[]];
  store_outbox_counts: [{ branch_id?: string }, OutboxCounts];
  store_outbox_update: [{ command_id: string; patch: OutboxItemPatch }, null];
  store_backup: [NoArgs, null];
  api_request: [{ request: ApiRequest }, ApiResponse];
  session_clear: [NoArgs, null];
  activation_set: [{ activation: ActivationRecord }, AppState];
  activation_clear: [NoArgs, AppState];
  print_enqueue_auto: [
    { job_id: string; settlement_id: string; copies: number; context: Record<string, unknown> },
    EnqueueAutoResult,
  ];
  print_attach_receipt: [
    { job_id: string; receipt_id: string; payload: Record<string, unknown>; open_drawer: boolean },
    PrintJob,
  ];
  print_enqueue_manual: [
    { job_id: string; receipt_id: string; copies: number; payload: Record<string, unknown> },
    PrintJob,
  ];
  print_enqueue_test: [{ job_id: string; payload: Record<string, unknown> }, PrintJob];
  print_job_get: [{ job_id: string }, PrintJob | null];
  print_job_cancel: [{ job_id: string }, PrintJob];
  print_jobs_list: [{ limit: number }, PrintJob[]];
  print_recovery_take: [NoArgs, PrintRecovery];
  print_attempts_unreported: [NoArgs, UnreportedAttempt[]];
  print_attempt_mark: [{ job_id: string; result: AttemptMark }, null];
  print_window_ready: [{ job_id: string; content_height_mm: number }, null];
  print_window_failed: [{ job_id: string; reason: string }, null];
  print_window_raster: [{ job_id: string; copies: RasterCopy[] }, null];
  printers_list: [NoArgs, PrinterInfo[]];
  update_check: [NoArgs, UpdateStatus];
  update_install: [NoArgs, null];
  diagnostics_snapshot: [NoArgs, Record<string, unknown>];
  diagnostics_export: [NoArgs, { path: string }];
}

export type IpcCommandName = keyof IpcCommands;
export type IpcArgs<C extends IpcCommandName> = IpcCommands[C][0];
export type IpcResult<C extends IpcCommandName> = IpcCommands[C][1];

export interface RenderRequest {
  job_id: string;
  payload: Record<string, unknown>;
  paper: Paper;
  copies: number;
}

export interface IpcEvents {
  'print-job-updated': PrintJob;
  'print-job-render': RenderRequest;
  'close-blocked': null;
}

export type IpcEventName = keyof IpcEvents;

/** The JSON form of a native command error. */
export interface IpcError {
  code: string;
  message: string;
}
