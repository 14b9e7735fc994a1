// The device's receipt-printing preference (automatic print, copies), kept per device in page
// storage, and what the POS needs around it: the toggle's notice, the browser's one automatic
// print per receipt and the owner's print log. Storage is best effort: unreadable reads as the
// defaults, a failed write keeps the preference for this page only.

import { getPlatform, type ReceiptPrinting } from '../../platform/platform.ts';
import { pageStorage } from '../../lib/page-storage.ts';

export { AUTO_PRINTED_KEY, claimAutoPrint } from '../../platform/browser-auto-print.ts';
export { recordPrintAttempt, type PrintAttemptOutcome as PrintOutcome } from '../../api/print-attempts.ts';

export interface PrintPrefs {
  autoPrint: boolean;
  /** 1 to MAX_COPIES. */
  copies: number;
}

export const MAX_COPIES = 3;
export const DEFAULT_PRINT_PREFS: Readonly<PrintPrefs> = Object.freeze({ autoPrint: false, copies: 1 });

export const prefsKey = (deviceId: string): string => `tovrel_print_prefs:${deviceId}`;

/** An integer clamped to 1..MAX_COPIES; anything else is 1. */
export function clampCopies(value: unknown): number {
  const n = typeof value === 'number' && Number.isInteger(value) ? value : 1;
  return Math.max(1, Math.min(MAX_COPIES, n));
}

export function loadPrintPrefs(deviceId: string | null): PrintPrefs {
  if (!deviceId) return { ...DEFAULT_PRINT_PREFS };
  try {
    const text = pageStorage()?.getItem(prefsKey(deviceId));
    if (!text) return { ...DEFAULT_PRINT_PREFS };
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== 'object' || stored === null) return { ...DEFAULT_PRINT_PREFS };
    const { autoPrint, copies } = stored as { autoPrint?: unknown; copies?: unknown };
    return { autoPrint: autoPrint === true, copies: clampCopies(copies) };
  } catch {
    return { ...DEFAULT_PRINT_PREFS };
  }
}

export function savePrintPrefs(deviceId: string | null, prefs: PrintPrefs): void {
  if (!deviceId) return;
  try {
    pageStorage()?.setItem(prefsKey(deviceId), JSON.stringify({ autoPrint: prefs.autoPrint, copies: prefs.copies }));
  } catch {
    // Kept in the page's memory until it reloads.
  }
}

/** The notice after the automatic-printing toggle; the printer name is isolated so a Latin name keeps the full stop in place. */
export function autoPrintNotice(on: boolean, printing: ReceiptPrinting = getPlatform().printing): string {
  if (!on) return 'الطباعة التلقائية اتقفلت';
  if (!printing.receiptPrinter) {
    return 'الطباعة التلقائية اشتغلت. لو شباك الطباعة بيظهر، اطلب من المالك يظبط الطباعة الصامتة على الجهاز.';
  }
  const printer = printing.receiptPrinter();
  if (!printer) {
    return 'الطباعة التلقائية اشتغلت، بس لسه مفيش طابعة إيصالات متختارة. اختارها من «قائمة الجهاز» وبعدين «الإعدادات».';
  }
  return `الطباعة التلقائية اشتغلت. الإيصال هيطلع لوحده على طابعة \u2068${printer}\u2069.`;
}
