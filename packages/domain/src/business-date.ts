// The business date of a moment: its calendar date in Africa/Cairo, every branch's time zone.
//
// Computed here rather than with the platform's time-zone data: the embedded engine's ICU has no
// Egyptian summer time and would date every sale between 21:00 and 22:00 UTC in summer a day early,
// while the back end dates the same sale right. One rule for the POS and the back end keeps them apart
// from whatever time-zone tables a machine carries.
//
// Cairo is UTC+2. Since 2023 it keeps summer time (UTC+3) from the last Friday of April at 00:00 local
// time to the last Thursday of October at 24:00 local summer time. Earlier years read as UTC+2 all year:
// the terminal dates what it sells now, and Egypt kept no summer time from 2015 to 2022.

const HOUR_MS = 3_600_000;
const STANDARD_OFFSET_MS = 2 * HOUR_MS;
const SUMMER_OFFSET_MS = 3 * HOUR_MS;
const FIRST_SUMMER_YEAR = 2023;
const FRIDAY = 5;
const THURSDAY = 4;

/** Day of the month (1..31) of the last given weekday (0 = Sunday) of a month (0 = January). */
function lastWeekdayOfMonth(year: number, month: number, weekday: number): number {
  const last = new Date(Date.UTC(year, month + 1, 0));
  return last.getUTCDate() - ((last.getUTCDay() - weekday + 7) % 7);
}

/** The summer-time span of a year as [start, end) in milliseconds since 1970, or null when none. */
export function cairoSummerTime(year: number): [number, number] | null {
  if (year < FIRST_SUMMER_YEAR) return null;
  // Starts at 00:00 standard time on the last Friday of April...
  const start = Date.UTC(year, 3, lastWeekdayOfMonth(year, 3, FRIDAY)) - STANDARD_OFFSET_MS;
  // ...and ends at 24:00 summer time on the last Thursday of October.
  const end = Date.UTC(year, 9, lastWeekdayOfMonth(year, 9, THURSDAY) + 1) - SUMMER_OFFSET_MS;
  return [start, end];
}

/** Cairo's offset from UTC, in milliseconds, at a moment. */
export function cairoOffsetMs(epochMs: number): number {
  const span = cairoSummerTime(new Date(epochMs).getUTCFullYear());
  return span && epochMs >= span[0] && epochMs < span[1] ? SUMMER_OFFSET_MS : STANDARD_OFFSET_MS;
}

const pad = (value: number, width: number) => String(value).padStart(width, '0');

/**
 * The "YYYY-MM-DD" business date of a moment (a Date, milliseconds since 1970 or an ISO-8601 text
 * with its offset). Throws a RangeError for a moment that cannot be read.
 */
export function businessDateOf(instant: Date | number | string): string {
  const epochMs = instant instanceof Date ? instant.getTime() : typeof instant === 'number' ? instant : Date.parse(instant);
  if (!Number.isFinite(epochMs)) throw new RangeError('businessDateOf: not a valid time');
  const local = new Date(epochMs + cairoOffsetMs(epochMs));
  return `${pad(local.getUTCFullYear(), 4)}-${pad(local.getUTCMonth() + 1, 2)}-${pad(local.getUTCDate(), 2)}`;
}
