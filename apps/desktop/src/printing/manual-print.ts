// The receipt bar's print on the desktop: a durable manual print job, and an answer the cashier
// can act on. "dispatched" once the job was handed to the printer; "failed" once it can no longer
// print from now on (failed, ambiguous, expired or cancelled), could not be queued, or outlived
// every look. A job still queued at a look is cancelled, so a slow queue never prints a receipt
// the cashier has already been told failed; one that started printing is waited for within the
// worker's own bounds.
//
// "failed" does not always mean that nothing came out: an ambiguous job was cut off while it was
// printing, and a job whose end the flow never saw may have printed. Such answers carry
// `mayHavePrinted`, so the bar can ask the cashier to look at the printer before printing again.

import type { ReceiptPrintResult } from '@morvat/web/platform/platform';
import type { Ipc } from '../platform/ipc';
import type { PrintJob, PrintJobStatus } from '../platform/ipc-contract';
import { printResultOf, type PrintJobEvents } from '../platform/print-job-events';
import { RECEIPT_WAIT_MS } from './print-coordinator';

/** The first wait before the flow looks at the job (and cancels it if it is still queued). */
export const MANUAL_PRINT_WAIT_MS = 45_000;
/** The worker's render (20 s) and print (60 s) time-outs and a margin: a printing job has ended within it. */
export const PRINTING_BOUND_MS = 90_000;
/** Past it the worker has expired a job that never left the queue, or ended one that was printing. */
export const MAX_TOTAL_WAIT_MS = RECEIPT_WAIT_MS + PRINTING_BOUND_MS;

export interface ManualPrintWaitDeps {
  ipc: Ipc;
  events: Pick<PrintJobEvents, 'subscribe'>;
  waitMs?: number;
  printingBoundMs?: number;
}

export interface ManualPrintAnswer {
  result: ReceiptPrintResult;
  /** A "failed" answer from a job that may have printed all the same. */
  mayHavePrinted: boolean;
}

const NOT_PRINTED: ManualPrintAnswer = { result: 'failed', mayHavePrinted: false };

function answerOf(status: PrintJobStatus): ManualPrintAnswer | null {
  const result = printResultOf(status);
  return result && { result, mayHavePrinted: status === 'ambiguous' };
}

/**
 * Queues the job with `enqueue` and answers once its fate is known. Subscribes before the enqueue,
 * so a fast printer cannot finish unheard; never rejects; clears its timer and subscription on
 * every path.
 */
export async function runManualPrint(
  deps: ManualPrintWaitDeps,
  enqueue: () => Promise<PrintJob>,
  jobId: string,
): Promise<ManualPrintAnswer> {
  const waitMs = deps.waitMs ?? MANUAL_PRINT_WAIT_MS;
  const boundMs = deps.printingBoundMs ?? PRINTING_BOUND_MS;
  // The first update of this job with an answer; later ones change nothing.
  let settled: ManualPrintAnswer | null = null;
  let wake: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const unsubscribe = deps.events.subscribe((job) => {
    if (job.id !== jobId || settled) return;
    settled = answerOf(job.status);
    if (settled) wake?.();
  });
  const pass = (ms: number) =>
    new Promise<void>((resolve) => {
      if (settled) return resolve();
      wake = resolve;
      timer = setTimeout(resolve, ms);
    }).finally(() => {
      clearTimeout(timer);
      wake = null;
    });

  try {
    let queued: PrintJob;
    try {
      queued = await enqueue();
    } catch (error) {
      console.error('[print] manual print could not be queued', error);
      return NOT_PRINTED;
    }
    const early = answerOf(queued.status);
    if (early) return early;

    for (let spent = 0, first = true; spent < MAX_TOTAL_WAIT_MS; spent += boundMs, first = false) {
      await pass(first ? waitMs : boundMs);
      if (settled) return settled;
      let job: PrintJob | null = null;
      try {
        job = await deps.ipc.invoke('print_job_get', { job_id: jobId });
      } catch (error) {
        console.error('[print] manual print status could not be read', error);
      }
      if (!job) continue;
      const answer = answerOf(job.status);
      if (answer) return answer;
      if (job.status !== 'queued') continue;
      try {
        const cancelled = await deps.ipc.invoke('print_job_cancel', { job_id: jobId });
        // A cancel that succeeded proves the job never started printing.
        if (cancelled.status === 'cancelled') return NOT_PRINTED;
      } catch (error) {
        console.warn('[print] slow manual print not cancelled; waiting for it', error);
      }
    }
    // The worker has ended the job by now, and the flow never saw how.
    return settled ?? { result: 'failed', mayHavePrinted: true };
  } finally {
    clearTimeout(timer);
    unsubscribe();
  }
}
