import { describe, expect, it } from 'vitest';
import {
  nextOrderAttempt,
  nextSettleAttempt,
  orderFingerprint,
  paymentFingerprint,
  type OrderAttemptLine,
  type PaymentFingerprintInput,
} from './order-attempt.ts';

const base: OrderAttemptLine = { productId: 'p1', variantId: 'v1', optionIds: ['o2', 'o1'], quantity: 2, note: 'من غير تلج' };
const fingerprint = (lines: OrderAttemptLine[], mode: 'takeaway' | 'dine_in' = 'dine_in', table: string | null = 's1') =>
  orderFingerprint(mode, table, lines);

describe('order fingerprints', () => {
  it.each([
    ['the same options in another order', [{ ...base, optionIds: ['o1', 'o2'] }], true],
    ['a missing note read as null', [{ ...base, note: undefined }], false],
    ['an edited note', [{ ...base, note: 'بتلج' }], false],
    ['another quantity', [{ ...base, quantity: 3 }], false],
    ['another option set', [{ ...base, optionIds: ['o1'] }], false],
    ['another size', [{ ...base, variantId: 'v2' }], false],
  ])('%s: same attempt %s', (_, lines, same) => {
    expect(fingerprint(lines) === fingerprint([base])).toBe(same);
  });

  it('changes with the service mode and the table', () => {
    expect(fingerprint([base], 'takeaway', null)).not.toBe(fingerprint([base], 'dine_in', null));
    expect(fingerprint([base], 'dine_in', 's2')).not.toBe(fingerprint([base]));
  });

  it('keeps every id of an unchanged attempt and makes all new ones for a changed cart', () => {
    let n = 0;
    const clock = { newId: () => `id-${++n}`, now: () => new Date('2026-07-01T21:30:00.000Z') };
    const first = nextOrderAttempt(null, fingerprint([base]), 1, clock);
    expect(first).toEqual({
      fingerprint: fingerprint([base]),
      orderId: 'id-1',
      occurredAt: '2026-07-01T21:30:00.000Z',
      draftCommandId: 'id-2',
      lineCommandIds: ['id-3'],
      confirmCommandId: 'id-4',
      sentOnline: false,
    });
    expect(nextOrderAttempt(first, fingerprint([base]), 1, clock)).toBe(first);
    const edited = nextOrderAttempt(first, fingerprint([base, base]), 2, clock);
    expect(edited.orderId).toBe('id-5');
    expect(edited.lineCommandIds).toEqual(['id-7', 'id-8']);
  });
});

describe('payment fingerprints', () => {
  const pay: PaymentFingerprintInput = {
    orderIds: ['b', 'a'],
    shiftId: 'shift',
    amountMinor: 7550,
    method: 'cash',
    tenderedMinor: 10000,
    cardReference: null,
  };

  it.each([
    ['the orders in another order', { orderIds: ['a', 'b'] }, true],
    ['another tendered amount', { tenderedMinor: 20000 }, false],
    ['another shift', { shiftId: 'other' }, false],
    ['the card', { method: 'card_external' as const, tenderedMinor: null }, false],
  ])('%s: same attempt %s', (_, change, same) => {
    expect(paymentFingerprint({ ...pay, ...change }) === paymentFingerprint(pay)).toBe(same);
  });

  it('reuses the attempt on an equal fingerprint only', () => {
    const first = nextSettleAttempt(null, paymentFingerprint(pay));
    expect(nextSettleAttempt(first, paymentFingerprint({ ...pay, orderIds: ['a', 'b'] }))).toBe(first);
    expect(nextSettleAttempt(first, paymentFingerprint({ ...pay, amountMinor: 1 })).commandId).not.toBe(first.commandId);
  });
});
