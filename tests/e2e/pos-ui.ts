// The cashier workspace in the real program, as the end-to-end suites of the POS drive it:
// screenshots at emulated sizes, the staff PIN, a product tile. No test framework is imported here.
import type { Page } from 'puppeteer-core';
import type { Shell } from './harness.ts';
import { clickButton, clickContaining, waitForText } from './screen-ui.ts';

export const LOCK_TITLE = 'دخول الكاشير';

/** Resolves once the page has painted two frames from now: what changed before is laid out and shown. */
export function painted(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

/** Keeps a screenshot of the main window at the given size (emulated) as pos-{name}-{w}x{h}.png. */
export async function shot(
  shell: Shell,
  name: string,
  sizes: Array<[number, number]> = [[1366, 768], [1024, 700]],
  check?: () => Promise<void>, // run at each size, after the picture
) {
  const client = await shell.page.target().createCDPSession();
  for (const [width, height] of sizes) {
    await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: width < 500 });
    // The page has its new size once its window reports it; the second frame after that is laid
    // out and painted at that size (what watches the size has had its frame to follow).
    await shell.page.waitForFunction((w: number, h: number) => innerWidth === w && innerHeight === h, {}, width, height);
    await painted(shell.page);
    await shell.screenshot(`pos-${name}-${width}x${height}`);
    await check?.();
  }
  await client.send('Emulation.clearDeviceMetricsOverride');
  await client.detach();
}

/** Unlocks the counter with `pin`, as the staff member named `staffName` (else the first one listed). */
export async function unlock(page: Page, pin: string, staffName?: string) {
  await waitForText(page, LOCK_TITLE);
  if (staffName) await clickContaining(page, '.lock-screen__staff-grid button', staffName);
  // Typed on the keyboard wherever the focus is, as a cashier does.
  await page.keyboard.type(pin);
  await clickButton(page, 'ادخل');
  try {
    await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 20000 });
  } catch (error) {
    // Says what stands on screen instead: the lock screen again (with or without its sentence), a load error.
    const seen = await page.evaluate(() => document.body.innerText.replace(/\s+/g, ' ').slice(0, 300)).catch(() => '?');
    throw new Error(`the workspace did not show after the PIN; the page shows: ${seen}`, { cause: error });
  }
}

/** Taps the tile of the product named `name` in the grid. */
export async function tapProduct(page: Page, name: string) {
  await clickContaining(page, '.grid .product button, .grid button.product', name);
}

// Names from data are isolated for bidirectional display; the words are compared without the marks.
const plain = (text: string) => text.replace(/[\u2066-\u2069]/g, '');

/** Waits until the page shows the words of `text`, isolation marks aside. */
export async function waitForWords(page: Page, text: string, timeout = 20000): Promise<void> {
  await page.waitForFunction(
    (t: string) => document.body.innerText.replace(/[\u2066-\u2069]/g, '').includes(t),
    { timeout, polling: 100 },
    plain(text),
  );
}

/** Closes the open dialog by its head's button and waits until none is open. */
/**
 * What stands between the open dialogs and the cashier: null when the last dialog opened is what one
 * sees at its centre and its scrim at the window's four corners (the page behind takes no tap).
 */
export function modalFault(page: Page): Promise<string | null> {
  return page.evaluate(() => {
    const dialogs = [...document.querySelectorAll('dialog[open]')];
    const dialog = dialogs[dialogs.length - 1];
    if (!dialog) return 'no dialog open';
    const r = dialog.getBoundingClientRect();
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!at || !dialog.contains(at)) return `the dialog's centre shows ${at?.className ?? 'nothing'}`;
    const scrim = dialog.previousElementSibling;
    // The corners of the page's viewport, inside any scroll bar of the page.
    const { clientWidth: w, clientHeight: h } = document.documentElement;
    for (const [x, y] of [[1, 1], [w - 2, 1], [1, h - 2], [w - 2, h - 2]] as const) {
      const seen = document.elementFromPoint(x, y);
      if (seen !== scrim) return `the corner ${x},${y} shows ${seen?.className ?? 'nothing'}, not the dialog's scrim`;
    }
    return null;
  });
}

export async function closeDialog(page: Page) {
  await page.evaluate(() => (document.querySelector('dialog[open] .modal-head button') as HTMLButtonElement | null)?.click());
  await page.waitForFunction(() => !document.querySelector('dialog[open]'), { timeout: 10000 });
}
