// Best-effort record of a print attempt in the receipt's print log for the owner.

import { api } from './client.ts';

export type PrintAttemptOutcome = 'printed' | 'failed';

/** Posts the attempt with a fresh command id; never waits and ignores every failure. */
export function recordPrintAttempt(receiptId: string, deviceId: string | null, outcome: PrintAttemptOutcome): void {
  void api('POST', `/v1/receipts/${receiptId}/print-attempts`, {
    command_id: crypto.randomUUID(),
    receipt_id: receiptId,
    device_id: deviceId,
    outcome,
  }).catch(() => undefined);
}
