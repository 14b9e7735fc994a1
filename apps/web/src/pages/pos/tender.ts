// The cash check of the payment sheet: what the typed amount means against the amount due, and
// the quick amounts a customer is likely to hand over. Pure; amounts are minor units.

import { MoneyError, parseMajorAmount } from '@morvat/domain/money';

export type TenderCheck =
  | { status: 'empty'; canPay: false }
  | { status: 'invalid'; canPay: false }
  | { status: 'short'; canPay: false; tenderedMinor: number; missingMinor: number }
  | { status: 'ok'; canPay: true; tenderedMinor: number; changeMinor: number };

/** 50, 100 and 200 pounds, in this order. */
export const QUICK_CASH_STEPS_MINOR: readonly number[] = [5000, 10000, 20000];

/** The verdict on the typed cash. Only a money error makes it "invalid"; anything else is a fault and is thrown. */
export function evaluateTendered(text: string, dueMinor: number): TenderCheck {
  if (text.trim() === '') return { status: 'empty', canPay: false };
  let tenderedMinor: number;
  try {
    tenderedMinor = parseMajorAmount(text);
  } catch (error) {
    if (error instanceof MoneyError) return { status: 'invalid', canPay: false };
    throw error;
  }
  if (tenderedMinor < dueMinor) {
    return { status: 'short', canPay: false, tenderedMinor, missingMinor: dueMinor - tenderedMinor };
  }
  return { status: 'ok', canPay: true, tenderedMinor, changeMinor: tenderedMinor - dueMinor };
}

/** For each step, the amount due rounded up to it; only values above the amount due, each once, in step order. */
export function quickCashAmounts(dueMinor: number): number[] {
  const amounts: number[] = [];
  if (!(dueMinor > 0)) return amounts;
  for (const step of QUICK_CASH_STEPS_MINOR) {
    const rounded = Math.ceil(dueMinor / step) * step;
    if (rounded > dueMinor && !amounts.includes(rounded)) amounts.push(rounded);
  }
  return amounts;
}
