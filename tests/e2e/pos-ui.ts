// The cashier workspace in the real program, as the end-to-end suites of the POS drive it:
// screenshots at emulated sizes, the staff PIN, a product tile. No test framework is imported here.
import type { Page } from 'puppeteer-core';
import { sleep, type Shell } from './harness.ts';
import { clickButton, clickContaining, waitForText } from './screen-ui.ts';

export const LOCK_TITLE = 'دخول الكاشير';

/** Keeps a screenshot of the main window at the given size (emulated) as pos-{name}-{w}x{h}.png. */
export async function shot(shell: Shell, name: string, sizes: Array<[number, number]> = [[1366, 768], [1024, 700]]) {
  const client = await shell.page.target().createCDPSession();
  for (const [width, height] of sizes) {
    await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: width < 500 });
    await sleep(250);
    await shell.screenshot(`pos-${name}-${width}x${height}`);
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
  await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 20000 });
}

/** Taps the tile of the product named `name` in the grid. */
export async function tapProduct(page: Page, name: string) {
  await clickContaining(page, '.grid .product button, .grid button.product', name);
}
