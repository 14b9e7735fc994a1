import { describe, expect, it } from 'vitest';
import { MoneyError } from '../money.ts';
import { id, refusals } from '../testing/contracts.ts';
import { CashMovementCommand, OpenShiftCommand, computeExpectedShiftCash } from './shifts.ts';

describe('shift commands', () => {
  it('requires the device and accepts an opening float of 0', () => {
    expect(refusals(OpenShiftCommand, { command_id: id(1), opening_float_minor: 0 }).map((r) => r.path)).toEqual(['device_id']);
    expect(refusals(OpenShiftCommand, { command_id: id(1), device_id: id(2), opening_float_minor: 0 })).toEqual([]);
  });

  it('refuses a cash movement of 0', () => {
    const movement = { command_id: id(1), kind: 'pay_out', amount_minor: 0, reason: 'ice' };
    expect(refusals(CashMovementCommand, movement).map((r) => r.path)).toEqual(['amount_minor']);
  });
});

describe('computeExpectedShiftCash', () => {
  it('adds sales and pay-ins to the float and takes refunds and pay-outs away', () => {
    expect(
      computeExpectedShiftCash({
        opening_float_minor: 10_000,
        cash_sales_minor: 25_000,
        cash_refunds_minor: 2_000,
        pay_in_minor: 500,
        pay_out_minor: 3_000,
      }),
    ).toBe(30_500);
  });

  it('fails with a money error outside the bounds', () => {
    const figures = { opening_float_minor: 0, cash_sales_minor: 0, cash_refunds_minor: 0, pay_in_minor: 0, pay_out_minor: 0 };
    expect(() => computeExpectedShiftCash({ ...figures, cash_sales_minor: 1_000_000_001 })).toThrow(MoneyError);
    expect(() => computeExpectedShiftCash({ ...figures, cash_sales_minor: 900_000_000, pay_in_minor: 200_000_000 })).toThrow(
      'total is out of range',
    );
  });
});
