// Tells the back end's print log about one finished print attempt and records its verdict on the
// job. The job id is the command id, so an attempt sent again (after a lost answer, a failed mark
// or a restart) is a replay of one command for the back end, never a second entry.

import { ApiError } from '@morvat/web/api/client';
import { printAttemptsPath } from '@morvat/web/api/print-attempts';
import type { Ipc } from '../platform/ipc';
import type { AttemptMark, UnreportedAttempt } from '../platform/ipc-contract';

/** The page's back-end call: method, path, optional body in; the parsed answer out. */
export type ApiFn = (method: 'GET' | 'POST' | 'PUT' | 'DELETE', path: string, body?: unknown) => Promise<unknown>;

export interface ReportDeps {
  ipc: Ipc;
  api: ApiFn;
  deviceId: string | null;
}

/**
 * Refusals that are about the moment, not the report (not signed in, timed out, too early, too
 * many requests): a later start-up may still get the report through.
 */
const TRANSIENT_STATUSES: ReadonlySet<number> = new Set([401, 408, 425, 429]);

/** The mark of a report that failed: retry later unless the back end refused it for good. */
export function markForFailure(error: unknown): AttemptMark {
  if (!(error instanceof ApiError)) return 'retry_later';
  if (error.code === 'NETWORK' || error.status === 0 || error.status >= 500) return 'retry_later';
  if (TRANSIENT_STATUSES.has(error.status)) return 'retry_later';
  return 'terminal';
}

/**
 * Posts the attempt, then records the verdict with print_attempt_mark. A failed report becomes a
 * mark; only a rejected mark rejects, and the job then stays unreported for the next start-up.
 */
export async function reportPrintAttempt(deps: ReportDeps, attempt: UnreportedAttempt): Promise<AttemptMark> {
  let mark: AttemptMark;
  try {
    await deps.api('POST', printAttemptsPath(attempt.receipt_id), {
      command_id: attempt.job_id,
      receipt_id: attempt.receipt_id,
      device_id: deps.deviceId,
      outcome: attempt.outcome,
    });
    mark = 'acknowledged';
  } catch (error) {
    mark = markForFailure(error);
  }
  await deps.ipc.invoke('print_attempt_mark', { job_id: attempt.job_id, result: mark });
  return mark;
}
