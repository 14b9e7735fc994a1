// Report ranges and the sales report.
import { z } from 'zod';
import { integer } from './common.ts';

// "YYYY-MM-DD" naming a real day of the Gregorian calendar.
export function isCalendarDate(value: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1]!;
  return day <= days;
}

const calendarDate = z.string().refine(isCalendarDate, 'must be a calendar date (YYYY-MM-DD)');

// Both ends included; the back end fills an omitted end with today in the branch's time zone.
// Calendar dates of the same form compare correctly as texts.
export const DateRangeQuery = z
  .object({ from: calendarDate.optional(), to: calendarDate.optional() })
  .superRefine((range, ctx) => {
    if (range.from !== undefined && range.to !== undefined && range.from > range.to) {
      ctx.addIssue({ code: 'custom', message: 'from must not be after to', path: ['from'] });
    }
  });

export const SalesReportDto = z.object({
  branch_id: z.string(),
  from_date: z.string(),
  to_date: z.string(),
  confirmed_orders_count: integer(),
  confirmed_orders_total_minor: integer(),
  paid_sales_count: integer(),
  paid_sales_minor: integer(),
  refunds_count: integer(),
  refunds_minor: integer(),
  net_sales_minor: integer(),
  collections_cash_minor: integer(),
  collections_card_minor: integer(),
  collections_total_minor: integer(),
  shifts_count: integer(),
  total_variance_minor: integer(),
});
