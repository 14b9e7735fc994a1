// Money rules shared by the POS and the back end.
//
// Invariant: an amount is a signed whole number of piastres (100 to the pound) whose magnitude is at
// most MAX_AMOUNT_MINOR. Nothing here uses floating-point arithmetic on fractions of a pound: parsing
// and formatting work on the decimal digits, and products are checked to stay exact.

import { normalizeDigits, trimWhiteSpace } from './text.ts';

// Typed digits are read through the text rules; the POS imports them from here too.
export { normalizeDigits };

export type CurrencyCode = 'EGP';
export const DEFAULT_CURRENCY: CurrencyCode = 'EGP';
export const MINOR_UNITS_PER_MAJOR = 100;
export const MAX_AMOUNT_MINOR = 1_000_000_000;

export type MoneyErrorCode = 'MONEY_INVALID' | 'MONEY_NOT_INTEGER' | 'MONEY_OUT_OF_RANGE';

export class MoneyError extends Error {
  override readonly name = 'MoneyError';
  constructor(readonly code: MoneyErrorCode, message: string) {
    super(message);
  }
}

export interface FormatOptions {
  digits?: 'latn' | 'arab';
  compact?: boolean;
}

const isWhole = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value);

export function assertMinor(value: unknown, label = 'amount'): number {
  if (!isWhole(value)) {
    throw new MoneyError('MONEY_NOT_INTEGER', `${label} must be an integer number of piastres`);
  }
  if (Math.abs(value) > MAX_AMOUNT_MINOR) {
    throw new MoneyError('MONEY_OUT_OF_RANGE', `${label} is out of range`);
  }
  // -0 reads as 0 so that formatting never shows a signed zero.
  return value === 0 ? 0 : value;
}

const TYPED_AMOUNT = /^(\d{1,9})(?:\.(\d{1,2}))?$/;

export function parseMajorAmount(text: string): number {
  const ascii = normalizeDigits(trimWhiteSpace(text)).replace('\u066B', '.');
  const match = TYPED_AMOUNT.exec(ascii);
  if (!match) {
    throw new MoneyError('MONEY_INVALID', 'Enter a positive amount with at most two decimals');
  }
  const pounds = Number(match[1]);
  const piastres = match[2] === undefined ? 0 : Number(match[2].padEnd(2, '0'));
  return assertMinor(pounds * MINOR_UNITS_PER_MAJOR + piastres, 'amount');
}

export function addMinor(...amounts: number[]): number {
  let sum = 0;
  for (const amount of amounts) sum += assertMinor(amount, 'amount');
  // Each term is at most 1e9 in magnitude, so the running sum stays exact far beyond any real list.
  return assertMinor(sum, 'total');
}

export function multiplyMinor(unitMinor: number, quantity: number): number {
  const unit = assertMinor(unitMinor, 'unit price');
  if (!isWhole(quantity)) {
    throw new MoneyError('MONEY_NOT_INTEGER', 'quantity must be an integer');
  }
  const product = unit * quantity;
  // A product past 2^53 - 1 is no longer exact; assertMinor reports it as not an integer.
  return assertMinor(product, 'line total');
}

export interface MoneyLine {
  unitMinor: number;
  quantity: number;
}

export function sumLineTotals(lines: readonly MoneyLine[]): number {
  const totals = lines.map((line) => multiplyMinor(line.unitMinor, line.quantity));
  return addMinor(...totals);
}

// Rounds half away from zero; no value for an empty count, so callers show an empty state.
export function averageMinor(total: number, count: number): number | null {
  const value = assertMinor(total, 'total');
  if (!isWhole(count) || count < 0) {
    throw new MoneyError('MONEY_INVALID', 'count must be a non-negative integer');
  }
  if (count === 0) return null;
  const magnitude = Math.abs(value);
  const q = Math.floor(magnitude / count);
  const r = magnitude - q * count;
  const rounded = 2 * r >= count ? q + 1 : q;
  return value < 0 ? -rounded : rounded;
}

// Largest-remainder allocation: the parts always sum exactly to the total.
export function allocateMinor(total: number, weights: readonly number[]): number[] {
  const value = assertMinor(total, 'total');
  if (weights.length === 0) throw new MoneyError('MONEY_INVALID', 'weights must not be empty');
  if (weights.some((w) => !isWhole(w) || w < 0)) {
    throw new MoneyError('MONEY_INVALID', 'weights must be non-negative integers');
  }
  const weightSum = weights.reduce((a, b) => a + b, 0);
  if (weightSum === 0) throw new MoneyError('MONEY_INVALID', 'weights must not all be zero');
  const magnitude = Math.abs(value);
  if (!Number.isSafeInteger(weightSum) || !Number.isSafeInteger(magnitude * weightSum)) {
    throw new MoneyError('MONEY_OUT_OF_RANGE', 'weights are too large to allocate exactly');
  }
  const parts = weights.map((w) => Math.floor((magnitude * w) / weightSum));
  const remainders = weights.map((w) => (magnitude * w) % weightSum);
  let leftover = magnitude - parts.reduce((a, b) => a + b, 0);
  const order = weights.map((_, i) => i).sort((a, b) => remainders[b]! - remainders[a]! || a - b);
  for (const index of order) {
    if (leftover === 0) break;
    parts[index]! += 1;
    leftover -= 1;
  }
  return value < 0 ? parts.map((p) => (p === 0 ? 0 : -p)) : parts;
}

function splitPounds(amount: number): { negative: boolean; pounds: number; piastres: number } {
  const magnitude = Math.abs(amount);
  return {
    negative: amount < 0,
    pounds: Math.floor(magnitude / MINOR_UNITS_PER_MAJOR),
    piastres: magnitude % MINOR_UNITS_PER_MAJOR,
  };
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

export function formatMajorInput(amount: number): string {
  const value = assertMinor(amount, 'amount');
  if (value < 0) throw new MoneyError('MONEY_INVALID', 'input amounts are never negative');
  const { pounds, piastres } = splitPounds(value);
  return `${pounds}.${twoDigits(piastres)}`;
}

const groupThousands = (digits: string) => digits.replace(/\B(?=(\d{3})+$)/g, ',');

export function formatMinor(amount: number, options: FormatOptions = {}): string {
  const value = assertMinor(amount, 'amount');
  const { negative, pounds, piastres } = splitPounds(value);
  if (options.compact) {
    const fraction = piastres === 0 ? '' : `.${twoDigits(piastres)}`;
    return `${negative ? '\u2212' : ''}${groupThousands(String(pounds))}${fraction} ج.م`;
  }
  // The exact decimal text goes to the formatter as a string, so no binary fraction is involved.
  const exact = `${negative ? '-' : ''}${pounds}.${twoDigits(piastres)}`;
  return currencyFormatter(options.digits === 'arab' ? 'ar-EG' : 'ar-EG-u-nu-latn').format(exact as unknown as number);
}

// Building a formatter costs about seventy times a format (a menu of 300 tiles formats its prices
// at every start), and a formatter never changes: one per locale is kept.
const formatters = new Map<string, Intl.NumberFormat>();

function currencyFormatter(locale: string): Intl.NumberFormat {
  let formatter = formatters.get(locale);
  if (!formatter) {
    formatter = new Intl.NumberFormat(locale, {
      style: 'currency',
      currency: DEFAULT_CURRENCY,
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
    });
    formatters.set(locale, formatter);
  }
  return formatter;
}
