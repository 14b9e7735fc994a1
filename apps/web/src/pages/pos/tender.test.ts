import { describe, expect, it } from 'vitest';
import { evaluateTendered, quickCashAmounts } from './tender.ts';

describe('evaluateTendered', () => {
  it.each([
    ['', 7550, { status: 'empty', canPay: false }],
    ['   ', 7550, { status: 'empty', canPay: false }],
    ['75.50', 7550, { status: 'ok', canPay: true, tenderedMinor: 7550, changeMinor: 0 }],
    ['١٠٠', 7550, { status: 'ok', canPay: true, tenderedMinor: 10000, changeMinor: 2450 }],
    ['٧٥٫٥', 7550, { status: 'ok', canPay: true, tenderedMinor: 7550, changeMinor: 0 }],
    ['50', 7550, { status: 'short', canPay: false, tenderedMinor: 5000, missingMinor: 2550 }],
    ['1,500', 7550, { status: 'invalid', canPay: false }],
    ['-5', 7550, { status: 'invalid', canPay: false }],
    ['75.', 7550, { status: 'invalid', canPay: false }],
    // Over the largest amount the system carries: a money error too, never a crash.
    ['10000000.01', 7550, { status: 'invalid', canPay: false }],
  ])('%j against %i', (text, due, check) => {
    expect(evaluateTendered(text, due)).toEqual(check);
  });
});

describe('quickCashAmounts', () => {
  it.each([
    [7550, [10000, 20000]],
    [10000, [20000]],
    [4500, [5000, 10000, 20000]],
    [25000, [30000, 40000]],
    [20000, []],
    [0, []],
  ])('%i gives %j', (due, amounts) => {
    expect(quickCashAmounts(due)).toEqual(amounts);
  });
});
