import type { Ipc } from './ipc';
import type { PrintJob, PrintJobStatus } from './ipc-contract';

export type PrintJobListener = (job: PrintJob) => void;

/** The answer a finished print gives the cashier. */
export type PrintResult = 'dispatched' | 'failed';

/** What the back end's print log is told of a finished job. */
export type AttemptOutcome = 'printed' | 'failed';

/**
 * The answer of a job that can no longer move, or null while it can. Every end but dispatched is
 * "failed": the job will not print from now on (an ambiguous one may have printed before).
 */
export function printResultOf(status: PrintJobStatus): PrintResult | null {
  switch (status) {
    case 'dispatched':
      return 'dispatched';
    case 'failed':
    case 'ambiguous':
    case 'expired':
    case 'cancelled':
      return 'failed';
    default:
      return null;
  }
}

/**
 * The print-log outcome of a finished job with a receipt, as the native side stores it: printed
 * for dispatched, failed for failed or ambiguous; nothing for test jobs, jobs without a receipt
 * and every other status (an expired or cancelled job never reached the printer).
 */
export function attemptOutcomeOf(job: PrintJob): AttemptOutcome | null {
  if (job.kind === 'test' || !job.receipt_id) return null;
  if (job.status === 'dispatched') return 'printed';
  if (job.status === 'failed' || job.status === 'ambiguous') return 'failed';
  return null;
}

/**
 * The page's one subscription to "print-job-updated", fanned out to every listener (the print
 * coordinator and each manual print waiting for its outcome). Listeners only ever see jobs that
 * passed the command wrapper's check.
 */
export class PrintJobEvents {
  private readonly listeners = new Set<PrintJobListener>();
  private unlisten: (() => void) | null = null;
  private starting: Promise<void> | null = null;

  /** Subscribes once; a second call does nothing. Rejects when the subscription cannot be made. */
  start(ipc: Ipc): Promise<void> {
    if (this.starting) return this.starting;
    this.starting = ipc.listen('print-job-updated', (job) => this.emit(job)).then(
      (unlisten) => {
        this.unlisten = unlisten;
      },
      (error: unknown) => {
        this.starting = null;
        throw error;
      },
    );
    return this.starting;
  }

  stop(): void {
    this.unlisten?.();
    this.unlisten = null;
    this.starting = null;
  }

  subscribe(listener: PrintJobListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  emit(job: PrintJob): void {
    for (const listener of [...this.listeners]) listener(job);
  }
}
