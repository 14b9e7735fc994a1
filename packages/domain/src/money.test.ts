import { describe, expect, it } from 'vitest';
import {
  MoneyError,
  addMinor,
  allocateMinor,
  assertMinor,
  averageMinor,
  formatMajorInput,
  formatMinor,
  multiplyMinor,
  normalizeDigits,
  parseMajorAmount,
  sumLineTotals,
} from './money.ts';

function failure(run: () => unknown): { code: string; message: string } {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(MoneyError);
    const { code, message } = error as MoneyError;
    return { code, message };
  }
  throw new Error('expected a MoneyError');
}

describe('assertMinor', () => {
  it.each([
    [0.5, 'total', 'MONEY_NOT_INTEGER', 'total must be an integer number of piastres'],
    [2 ** 53, 'amount', 'MONEY_NOT_INTEGER', 'amount must be an integer number of piastres'],
    [Number.NaN, 'amount', 'MONEY_NOT_INTEGER', 'amount must be an integer number of piastres'],
    ['5', 'amount', 'MONEY_NOT_INTEGER', 'amount must be an integer number of piastres'],
    [1_000_000_001, 'unit price', 'MONEY_OUT_OF_RANGE', 'unit price is out of range'],
    [-1_000_000_001, 'amount', 'MONEY_OUT_OF_RANGE', 'amount is out of range'],
  ])('refuses %s as %s', (value, label, code, message) => {
    expect(failure(() => assertMinor(value, label))).toEqual({ code, message });
  });

  it('accepts both ends of the range and defaults the label', () => {
    expect(assertMinor(1_000_000_000)).toBe(1_000_000_000);
    expect(assertMinor(-1_000_000_000)).toBe(-1_000_000_000);
    expect(failure(() => assertMinor(1.5)).message).toBe('amount must be an integer number of piastres');
  });
});

describe('parseMajorAmount', () => {
  it.each([
    ['75', 7500],
    ['75.5', 7550],
    ['٧٥٫٥', 7550],
    ['۷۵.۵۰', 7550],
    ['0', 0],
    ['0.05', 5],
    ['007', 700],
    ['  75 ', 7500],
    ['\u00A075\u3000', 7500],
    ['10000000', 1_000_000_000],
  ])('reads %j as %i', (text, minor) => {
    expect(parseMajorAmount(text)).toBe(minor);
  });

  it.each(['1,500', '75.', '.5', '75.123', '-5', '+5', '7.5٫5', '1٬500', '', ' ', '1234567890', '٧٥٫٥٫'])(
    'refuses %j as MONEY_INVALID',
    (text) => {
      expect(failure(() => parseMajorAmount(text))).toEqual({
        code: 'MONEY_INVALID',
        message: 'Enter a positive amount with at most two decimals',
      });
    },
  );

  it.each(['10000000.01', '999999999'])('refuses %j as out of range', (text) => {
    expect(failure(() => parseMajorAmount(text))).toEqual({
      code: 'MONEY_OUT_OF_RANGE',
      message: 'amount is out of range',
    });
  });

  it('round-trips through the input form', () => {
    expect(formatMajorInput(parseMajorAmount('75.5'))).toBe('75.50');
    for (const amount of [0, 1, 5, 99, 100, 7550, 123456789, 1_000_000_000]) {
      expect(parseMajorAmount(formatMajorInput(amount))).toBe(amount);
    }
  });
});

describe('normalizeDigits', () => {
  it('changes the twenty Arabic digits and nothing else', () => {
    expect(normalizeDigits('٠١٢٣٤٥٦٧٨٩')).toBe('0123456789');
    expect(normalizeDigits('۰۱۲۳۴۵۶۷۸۹')).toBe('0123456789');
    const others = 'abc ٫٬ ߀ ०१ 𝟘 ¹ x';
    expect(normalizeDigits(others)).toBe(others);
  });
});

describe('sums and products', () => {
  it.each([
    [() => addMinor(0.5), 'MONEY_NOT_INTEGER', 'amount must be an integer number of piastres'],
    [() => addMinor(600_000_000, 600_000_000), 'MONEY_OUT_OF_RANGE', 'total is out of range'],
    [() => multiplyMinor(1_000_000_000, 2), 'MONEY_OUT_OF_RANGE', 'line total is out of range'],
    [() => multiplyMinor(100, 1.5), 'MONEY_NOT_INTEGER', 'quantity must be an integer'],
    [() => multiplyMinor(1.5, 2), 'MONEY_NOT_INTEGER', 'unit price must be an integer number of piastres'],
    [() => multiplyMinor(1_000_000_000, 2 ** 40), 'MONEY_NOT_INTEGER', 'line total must be an integer number of piastres'],
    [() => sumLineTotals([{ unitMinor: 500_000_000, quantity: 2 }, { unitMinor: 1, quantity: 1 }]), 'MONEY_OUT_OF_RANGE', 'total is out of range'],
  ])('case %#', (run, code, message) => {
    expect(failure(run)).toEqual({ code, message });
  });

  it('computes exact results', () => {
    expect(addMinor()).toBe(0);
    expect(addMinor(2500, 500, -1000)).toBe(2000);
    expect(multiplyMinor(-250, 4)).toBe(-1000);
    expect(sumLineTotals([{ unitMinor: 3000, quantity: 3 }, { unitMinor: 150, quantity: 2 }])).toBe(9300);
    expect(sumLineTotals([])).toBe(0);
  });
});

describe('averageMinor', () => {
  it.each([
    [10, 4, 3],
    [-10, 4, -3],
    [9, 4, 2],
    [7, 2, 4],
    [-7, 2, -4],
    [0, 3, 0],
    [5, 0, null],
  ])('%i over %i gives %s', (total, count, expected) => {
    expect(averageMinor(total, count)).toBe(expected);
  });

  it('refuses a negative or fractional count', () => {
    expect(failure(() => averageMinor(10, -1)).code).toBe('MONEY_INVALID');
    expect(failure(() => averageMinor(10, 1.5)).message).toBe('count must be a non-negative integer');
  });
});

describe('allocateMinor', () => {
  it.each([
    [100, [1, 1, 1], [34, 33, 33]],
    [-100, [1, 1, 1], [-34, -33, -33]],
    [10, [0, 1], [0, 10]],
    [5, [1, 2, 2], [1, 2, 2]],
    [7, [3, 3, 1], [3, 3, 1]],
    [2, [1, 1, 1], [1, 1, 0]],
  ])('%i over %j gives %j', (total, weights, parts) => {
    const result = allocateMinor(total, weights);
    expect(result).toEqual(parts);
    expect(result.reduce((a, b) => a + b, 0)).toBe(total);
  });

  it.each([
    [[], 'MONEY_INVALID', 'weights must not be empty'],
    [[1, -1], 'MONEY_INVALID', 'weights must be non-negative integers'],
    [[1, 0.5], 'MONEY_INVALID', 'weights must be non-negative integers'],
    [[0, 0], 'MONEY_INVALID', 'weights must not all be zero'],
    [[2 ** 40, 2 ** 40], 'MONEY_OUT_OF_RANGE', 'weights are too large to allocate exactly'],
  ])('refuses weights %j', (weights, code, message) => {
    expect(failure(() => allocateMinor(1_000_000, weights))).toEqual({ code, message });
  });
});

describe('formatting', () => {
  it.each([
    [6500, '65 ج.م'],
    [342_000, '3,420 ج.م'],
    [-2000, '−20 ج.م'],
    [7550, '75.50 ج.م'],
    [5, '0.05 ج.م'],
    [123_456_789, '1,234,567.89 ج.م'],
    [100, '1 ج.م'],
    [100_000_000, '1,000,000 ج.م'],
    [0, '0 ج.م'],
    [-0, '0 ج.م'],
    [-5, '−0.05 ج.م'],
  ])('compact %i is %j', (amount, text) => {
    expect(formatMinor(amount, { compact: true })).toBe(text);
    expect(formatMinor(amount, { compact: true, digits: 'arab' })).toBe(text);
  });

  it('cannot display an invalid amount', () => {
    expect(failure(() => formatMinor(1_000_000_001, { compact: true })).code).toBe('MONEY_OUT_OF_RANGE');
    expect(failure(() => formatMinor(1.5)).code).toBe('MONEY_NOT_INTEGER');
  });

  it('full form goes through the ar-EG currency formatter with exact digits', () => {
    const latin = formatMinor(7500);
    expect(latin).toContain('75.00');
    expect(latin).toContain('ج.م.');
    expect(formatMinor(7500, { digits: 'arab' })).toContain('٧٥');
    expect(formatMinor(123_456_789)).toContain('1,234,567.89');
  });

  it.each([
    [7550, '75.50'],
    [5, '0.05'],
    [0, '0.00'],
    [1_000_000_000, '10000000.00'],
  ])('input form of %i is %j', (amount, text) => {
    expect(formatMajorInput(amount)).toBe(text);
  });

  it('refuses negative input amounts', () => {
    expect(failure(() => formatMajorInput(-1))).toEqual({
      code: 'MONEY_INVALID',
      message: 'input amounts are never negative',
    });
  });
});
