import { formatMinor } from '@morvat/domain/money';

/**
 * The one form in which the POS shows an amount, on every screen and on the printed receipt:
 * the compact display (grouped pounds, piastres only when not zero, then "ج.م"). Throws the
 * domain's MoneyError for an amount it cannot show; arithmetic stays in the domain package.
 */
export function money(amountMinor: number): string {
  return formatMinor(amountMinor, { compact: true });
}

/** `money`, or "—" where the amount cannot be shown; for amounts computed from data, never throws. */
export function moneyOrDash(amountMinor: number): string {
  try {
    return money(amountMinor);
  } catch {
    return '—';
  }
}
