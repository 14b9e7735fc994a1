import { describe, expect, it } from 'vitest';
import { businessDateOf, cairoSummerTime } from './business-date.ts';

describe('businessDateOf', () => {
  it.each([
    // Summer time: 21:30 UTC is already the next day in Cairo.
    ['2026-07-01T21:30:00Z', '2026-07-02'],
    ['2026-07-01T20:59:59.999Z', '2026-07-01'],
    ['2026-07-01T21:00:00Z', '2026-07-02'],
    // Winter: midnight falls at 22:00 UTC.
    ['2026-01-15T21:59:59.999Z', '2026-01-15'],
    ['2026-01-15T22:00:00Z', '2026-01-16'],
    // Summer time starts at 00:00 on Friday 24 April 2026 (22:00 UTC on the Thursday)...
    ['2026-04-23T21:59:59.999Z', '2026-04-23'],
    ['2026-04-23T22:00:00Z', '2026-04-24'],
    // ...and ends at 24:00 on Thursday 29 October 2026: the repeated hour is still Thursday.
    ['2026-10-29T20:59:59.999Z', '2026-10-29'],
    ['2026-10-29T21:30:00Z', '2026-10-29'],
    ['2026-10-29T22:00:00Z', '2026-10-30'],
    // No summer time before 2023.
    ['2022-07-01T21:30:00Z', '2022-07-01'],
    // A text with its own offset names the same moment.
    ['2026-07-02T00:30:00+03:00', '2026-07-02'],
    ['2026-12-31T22:00:00.000Z', '2027-01-01'],
  ])('%s is %s', (instant, date) => {
    expect(businessDateOf(instant)).toBe(date);
  });

  it('takes a Date and milliseconds alike', () => {
    const at = Date.parse('2026-07-01T21:30:00Z');
    expect(businessDateOf(at)).toBe('2026-07-02');
    expect(businessDateOf(new Date(at))).toBe('2026-07-02');
  });

  it.each(['', 'yesterday', Number.NaN, new Date(Number.NaN)])('refuses %s', (instant) => {
    expect(() => businessDateOf(instant as string)).toThrow(RangeError);
  });

  it('agrees with current time-zone data for every half hour from 2023 to 2028', () => {
    const cairo = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' });
    // Node's own zone data must know the rule for this comparison to mean anything.
    expect(cairo.format(new Date('2026-07-01T21:30:00Z'))).toBe('2026-07-02');
    const mismatches: string[] = [];
    for (let at = Date.UTC(2023, 0, 1); at < Date.UTC(2029, 0, 1); at += 1_800_000) {
      if (businessDateOf(at) !== cairo.format(at)) mismatches.push(new Date(at).toISOString());
    }
    expect(mismatches).toEqual([]);
  });

  it('spans the summer time of each year from the last Friday of April to the last Thursday of October', () => {
    expect(cairoSummerTime(2022)).toBeNull();
    expect(cairoSummerTime(2024)?.map((t) => new Date(t).toISOString())).toEqual([
      '2024-04-25T22:00:00.000Z',
      '2024-10-31T21:00:00.000Z',
    ]);
  });
});
