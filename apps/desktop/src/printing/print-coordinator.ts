// Automatic receipt printing in the activated shell, one coordinator per activation:
//
// - every settled sale of a device that prints automatically gets its one automatic job before
//   the numbered receipt exists;
// - the receipt is fetched with growing pauses until it is issued, then attached, which queues
//   the job for the print worker;
// - every finished job with a receipt is reported to the back end's print log;
// - at start it resumes the jobs still waiting for their receipt (the native side lists them at
//   every take, so a reloaded page finds them again), announces the jobs cut off mid-print and
//   reports the attempts the back end never got.
//
// Invariants: at most one fetch loop per settlement (`fetching`); `status` holds only jobs that
// can still move and `orders` only the snapshots of running or just-starting loops, so both are
// empty once the day's jobs have ended; nothing started in the background rejects unhandled.

import type { Ipc } from '../platform/ipc';
import type { PrintJob, PrintJobStatus } from '../platform/ipc-contract';
import { attemptOutcomeOf, printResultOf, type PrintJobEvents } from '../platform/print-job-events';
import { reportPrintAttempt, type ApiFn, type ReportDeps } from './attempt-reporter';
import {
  ordersOfContext,
  receiptHasCashPayment,
  testPrintRequest,
  toPrintContext,
  toPrintPayload,
} from './print-payload';

/** A receipt issued later than this after its job's creation is not printed; the worker expires the job then. */
export const RECEIPT_WAIT_MS = 600_000;
const FIRST_RETRY_MS = 2_000;
const MAX_RETRY_MS = 30_000;

export interface AutoPrintPrefs {
  autoPrint: boolean;
  copies: number;
}

export interface PrintCoordinatorDeps {
  ipc: Ipc;
  events: Pick<PrintJobEvents, 'subscribe'>;
  api: ApiFn;
  branchId: string;
  deviceId: string;
  /** This device's print preferences, read afresh at every sale. */
  loadPrefs: (deviceId: string) => AutoPrintPrefs;
  /** The cached branch bootstrap (branch name and receipt footer), or null. */
  loadBootstrap: (branchId: string) => Promise<unknown>;
  onAmbiguousJobs: (count: number) => void;
  newId?: () => string;
  now?: () => number;
}

export interface SettledSale {
  settlementId: string;
  orders: unknown[];
}

type Receipt = { id: string } & Record<string, unknown>;

/** A handler that writes "[print] {what} failed" and the error to the console. */
export function logError(what: string): (error: unknown) => void {
  return (error) => console.error(`[print] ${what} failed`, error);
}

/** Queues the labelled test slip on the device's printer. */
export function enqueueTestPrint(ipc: Ipc, deviceId: string | null, jobId: string): Promise<PrintJob> {
  return ipc.invoke('print_enqueue_test', {
    job_id: jobId,
    payload: toPrintPayload(testPrintRequest(deviceId, new Date())),
  });
}

function settlementReceiptPath(settlementId: string): string {
  return `/v1/settlements/${encodeURIComponent(settlementId)}/receipt`;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function receiptOf(answer: unknown): Receipt | null {
  const receipt = isObject(answer) ? answer['receipt'] : undefined;
  return isObject(receipt) && typeof receipt['id'] === 'string' && receipt['id'] !== '' ? (receipt as Receipt) : null;
}

function textAt(value: unknown, ...path: string[]): string {
  let at = value;
  for (const key of path) at = isObject(at) ? at[key] : undefined;
  return typeof at === 'string' ? at : '';
}

export class PrintCoordinator {
  private readonly deps: PrintCoordinatorDeps;
  private readonly newId: () => string;
  private readonly now: () => number;
  private readonly fetching = new Set<string>();
  private readonly status = new Map<string, PrintJobStatus>();
  private readonly orders = new Map<string, unknown[]>();
  /** The pauses of running fetch loops; `stop` cuts them short. */
  private readonly pauses = new Set<() => void>();
  private unsubscribe: (() => void) | null = null;
  private stopped = false;

  constructor(deps: PrintCoordinatorDeps) {
    this.deps = deps;
    this.newId = deps.newId ?? (() => crypto.randomUUID());
    this.now = deps.now ?? (() => Date.now());
  }

  async start(): Promise<void> {
    this.stopped = false;
    this.unsubscribe ??= this.deps.events.subscribe((job) => this.onJobUpdated(job));
    const { ipc } = this.deps;
    const recovery = await ipc.invoke('print_recovery_take', {});
    for (const { job, context } of recovery.resumable) {
      const settlementId = job.settlement_id;
      // A resumed slip still prints its item lines.
      if (settlementId && !this.orders.has(settlementId)) this.orders.set(settlementId, ordersOfContext(context));
      this.resume(job);
    }
    if (recovery.ambiguous.length > 0) this.deps.onAmbiguousJobs(recovery.ambiguous.length);
    const unreported = await ipc.invoke('print_attempts_unreported', {});
    for (const attempt of unreported) {
      await reportPrintAttempt(this.reportDeps(), attempt).catch(logError('report attempt'));
    }
  }

  /** Unsubscribes; running fetch loops end at once (an attach already sent runs to its end). */
  stop(): void {
    this.stopped = true;
    this.unsubscribe?.();
    this.unsubscribe = null;
    for (const wake of [...this.pauses]) wake();
  }

  /** Returns at once; the automatic job is made in the background. */
  saleSettled(sale: SettledSale): void {
    this.queueAutoPrint(sale).catch(logError('auto print'));
  }

  async queueAutoPrint({ settlementId, orders }: SettledSale): Promise<void> {
    const prefs = this.deps.loadPrefs(this.deps.deviceId);
    if (!prefs.autoPrint || this.fetching.has(settlementId)) return;
    if (orders.length > 0) this.orders.set(settlementId, orders);
    let job: PrintJob;
    try {
      ({ job } = await this.deps.ipc.invoke('print_enqueue_auto', {
        job_id: this.newId(),
        settlement_id: settlementId,
        copies: prefs.copies,
        context: toPrintContext(this.orders.get(settlementId) ?? orders),
      }));
    } catch (error) {
      // No job: the snapshot serves nothing unless a loop for the settlement already runs.
      if (!this.fetching.has(settlementId)) this.orders.delete(settlementId);
      throw error;
    }
    this.note(job);
    // A repeat for a job that has its receipt already, or has ended.
    if (job.status !== 'awaiting_receipt') this.orders.delete(settlementId);
    this.resume(job);
  }

  testPrint(): Promise<PrintJob> {
    return enqueueTestPrint(this.deps.ipc, this.deps.deviceId, this.newId());
  }

  private resume(job: PrintJob): void {
    const settlementId = job.settlement_id;
    if (job.status !== 'awaiting_receipt' || !settlementId || this.fetching.has(settlementId)) return;
    this.note(job);
    this.fetching.add(settlementId);
    this.attachWhenReady(job, settlementId)
      .catch(logError('attach receipt'))
      .finally(() => {
        this.fetching.delete(settlementId);
        // A snapshot serves one attach, and a long day must not keep every sale's lines. The
        // job's status has no reader once its loop is over; later updates record it again.
        this.orders.delete(settlementId);
        this.status.delete(job.id);
      });
  }

  private awaiting(job: PrintJob): boolean {
    return !this.stopped && this.status.get(job.id) === 'awaiting_receipt';
  }

  private async attachWhenReady(job: PrintJob, settlementId: string): Promise<void> {
    let delay = FIRST_RETRY_MS;
    for (;;) {
      if (!this.awaiting(job)) return;
      // Tested before each fetch only: a receipt from a fetch started inside the window is still attached.
      if (this.now() - job.created_at >= RECEIPT_WAIT_MS) return;
      const receipt = await this.deps.api('GET', settlementReceiptPath(settlementId)).then(receiptOf, () => null);
      if (receipt) {
        if (!this.awaiting(job)) return;
        const orders = this.orders.get(settlementId) ?? [];
        const { branchName, footer } = await this.slipText();
        const payload = toPrintPayload({
          receipt,
          orders,
          branchName,
          footer,
          copies: job.copies,
          source: 'sale',
          deviceId: this.deps.deviceId,
        });
        // A rejection (the job expired meanwhile) ends the loop; there is no retry.
        const attached = await this.deps.ipc.invoke('print_attach_receipt', {
          job_id: job.id,
          receipt_id: receipt.id,
          payload,
          open_drawer: job.kind === 'auto' && receiptHasCashPayment(receipt),
        });
        this.note(attached);
        return;
      }
      await this.pause(delay);
      delay = Math.min(delay * 2, MAX_RETRY_MS);
    }
  }

  private pause(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const wake = () => {
        clearTimeout(timer);
        this.pauses.delete(wake);
        resolve();
      };
      const timer = setTimeout(wake, ms);
      this.pauses.add(wake);
    });
  }

  private async slipText(): Promise<{ branchName: string; footer: string }> {
    const bootstrap = await this.deps.loadBootstrap(this.deps.branchId).catch((error: unknown) => {
      logError('load bootstrap for receipt')(error);
      return null;
    });
    return {
      branchName: textAt(bootstrap, 'branch', 'settings', 'name'),
      footer: textAt(bootstrap, 'branch', 'settings', 'receipt_footer'),
    };
  }

  /** Keeps the last known status of a job that can still move; forgets one that has ended. */
  private note(job: PrintJob): void {
    if (printResultOf(job.status)) this.status.delete(job.id);
    else this.status.set(job.id, job.status);
  }

  private onJobUpdated(job: PrintJob): void {
    this.note(job);
    const outcome = attemptOutcomeOf(job);
    if (outcome && job.receipt_id) {
      reportPrintAttempt(this.reportDeps(), { job_id: job.id, receipt_id: job.receipt_id, outcome }).catch(
        logError('report attempt'),
      );
    }
  }

  private reportDeps(): ReportDeps {
    return { ipc: this.deps.ipc, api: this.deps.api, deviceId: this.deps.deviceId };
  }
}
