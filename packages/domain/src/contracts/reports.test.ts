import { describe, expect, it } from 'vitest';
import { refusals } from '../testing/contracts.ts';
import { DateRangeQuery, isCalendarDate } from './reports.ts';

describe('calendar dates', () => {
  it.each([
    ['2024-02-29', true],
    ['2026-02-28', true],
    ['2026-12-31', true],
    ['2026-02-29', false],
    ['2026-02-30', false],
    ['1900-02-29', false],
    ['2000-02-29', true],
    ['2026-13-01', false],
    ['2026-00-10', false],
    ['2026-04-31', false],
    ['2026-4-01', false],
    ['٢٠٢٦-٠١-٠١', false],
  ])('%s is a date: %s', (value, ok) => {
    expect(isCalendarDate(value)).toBe(ok);
  });

  it('refuses a range that ends before it starts, at from', () => {
    expect(refusals(DateRangeQuery, { from: '2026-03-02', to: '2026-03-01' })).toEqual([
      { path: 'from', message: 'from must not be after to' },
    ]);
    expect(refusals(DateRangeQuery, { from: '2026-03-01', to: '2026-03-01' })).toEqual([]);
    expect(refusals(DateRangeQuery, { to: '2026-02-30' })).toEqual([
      { path: 'to', message: 'must be a calendar date (YYYY-MM-DD)' },
    ]);
  });
});
