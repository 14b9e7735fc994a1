// The stable identities of one attempt to confirm a cart or record a payment. A retry of an
// unchanged cart or payment keeps every id, so the back end replays it instead of applying it
// twice; any change that alters what the back end would record makes a new attempt.
//
// Invariant: `sentOnline` is set before the first command of an attempt leaves for the back end
// and never cleared. Such an attempt is only ever retried online: the back end's sync endpoint does
// not know online commands, so queuing it offline would turn a replay into conflicts.

import type { ServiceMode } from '@morvat/domain/contracts/orders';
import { newCommandId } from '../../lib/command-id.ts';

export interface OrderAttemptLine {
  productId: string;
  variantId: string;
  optionIds: readonly string[];
  quantity: number;
  note?: string | null;
}

export interface OrderAttempt {
  fingerprint: string;
  orderId: string;
  /** ISO-8601 UTC with milliseconds; every command of the attempt carries it, on every retry. */
  occurredAt: string;
  draftCommandId: string;
  lineCommandIds: string[];
  confirmCommandId: string;
  sentOnline: boolean;
}

export interface SettleAttempt {
  fingerprint: string;
  commandId: string;
  occurredAt: string;
  sentOnline: boolean;
}

export interface AttemptClock {
  now?: () => Date;
  newId?: () => string;
}

const codeUnitOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The same products, sizes, options in any order, quantities, notes, service mode and table give the same text. */
export function orderFingerprint(
  serviceMode: ServiceMode,
  tableSessionId: string | null,
  lines: readonly OrderAttemptLine[],
): string {
  return JSON.stringify([
    serviceMode,
    tableSessionId ?? null,
    lines.map((line) => [
      line.productId,
      line.variantId,
      [...line.optionIds].sort(codeUnitOrder),
      line.quantity,
      line.note ?? null,
    ]),
  ]);
}

export function nextOrderAttempt(
  previous: OrderAttempt | null,
  fingerprint: string,
  lineCount: number,
  { now = () => new Date(), newId = newCommandId }: AttemptClock = {},
): OrderAttempt {
  if (previous && previous.fingerprint === fingerprint) return previous;
  return {
    fingerprint,
    orderId: newId(),
    occurredAt: now().toISOString(),
    draftCommandId: newId(),
    lineCommandIds: Array.from({ length: lineCount }, () => newId()),
    confirmCommandId: newId(),
    sentOnline: false,
  };
}

export interface PaymentFingerprintInput {
  orderIds: readonly string[];
  shiftId: string;
  amountMinor: number;
  method: 'cash' | 'card_external';
  tenderedMinor: number | null;
  cardReference: string | null;
}

/** The values the back end hashes for a settlement, so an honest retry is always a replay. */
export function paymentFingerprint(input: PaymentFingerprintInput): string {
  return JSON.stringify([
    [...input.orderIds].sort(codeUnitOrder),
    input.shiftId,
    input.amountMinor,
    input.method,
    input.tenderedMinor,
    input.cardReference,
  ]);
}

export function nextSettleAttempt(
  previous: SettleAttempt | null,
  fingerprint: string,
  { now = () => new Date(), newId = newCommandId }: AttemptClock = {},
): SettleAttempt {
  if (previous && previous.fingerprint === fingerprint) return previous;
  return { fingerprint, commandId: newId(), occurredAt: now().toISOString(), sentOnline: false };
}
