// Best-effort record of a print attempt in the receipt's print log for the owner.

import { api } from './client.ts';

export type PrintAttemptOutcome = 'printed' | 'failed';

/** The print log's path of a receipt; the id is one path segment whatever it holds. */
export function printAttemptsPath(receiptId: string): string {
  return `/v1/receipts/${encodeURIComponent(receiptId)}/print-attempts`;
}

/** Posts the attempt with a fresh command id; never waits and ignores every failure. */
export function recordPrintAttempt(receiptId: string, deviceId: string | null, outcome: PrintAttemptOutcome): void {
  void api('POST', printAttemptsPath(receiptId), {
    command_id: crypto.randomUUID(),
    receipt_id: receiptId,
    device_id: deviceId,
    outcome,
  }).catch(() => undefined);
}
