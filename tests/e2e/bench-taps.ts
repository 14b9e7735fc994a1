// What a tap on a menu tile costs the page's main thread after the cart has changed: the tile's
// press, its border's fade and any other transition run there, a frame at a time. Real taps (the
// mouse goes down and up on the tile, so the press and the hover take part), each followed by a
// fixed window in which the page's own counters (CDP Performance.getMetrics) are read before and
// after: the main thread's task time, and the style passes (one per animated frame, and one per
// change the tap makes).
import type { Page } from 'puppeteer-core';
import { sleep } from './harness.ts';

/** Long enough for the press (80 ms down and back) and the border's fade (140 ms) after the cart's render. */
export const TAP_WINDOW_MS = 450;

export interface TapWork {
  /** Main-thread task time in the window after each tap, ms. */
  work: number[];
  /** Style passes in the window after each tap. */
  styles: number[];
}

/**
 * `count` real taps on the one-tap tiles (products named in `names`) that lie wholly in view, in
 * turn; the cart is emptied before the turn comes round again, so every tap adds a new line (and
 * its tile takes the in-order border). The emptying settles outside the measured windows.
 */
export async function tapWork(page: Page, names: string[], count: number): Promise<TapWork> {
  const client = await page.target().createCDPSession();
  try {
    await client.send('Performance.enable');
    const counters = async () => {
      const { metrics } = (await client.send('Performance.getMetrics')) as { metrics: Array<{ name: string; value: number }> };
      const value = (name: string) => metrics.find((m) => m.name === name)?.value ?? NaN;
      return { task: value('TaskDuration') * 1000, styles: value('RecalcStyleCount') };
    };
    const centres = await page.evaluate((wanted: string[]) => {
      const names = new Set(wanted);
      const { innerWidth: w, innerHeight: h } = window;
      return [...document.querySelectorAll<HTMLButtonElement>('.grid button.product')]
        .filter((b) => names.has(b.querySelector('.product-name')?.textContent ?? ''))
        .map((b) => b.getBoundingClientRect())
        // Clear of the undo bar that an emptied cart leaves at the bottom.
        .filter((r) => r.top >= 0 && r.left >= 0 && r.bottom <= h * 0.7 && r.right <= w)
        .map((r) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 }));
    }, names);
    if (centres.length < 2) throw new Error(`only ${centres.length} one-tap tiles in view`);
    const out: TapWork = { work: [], styles: [] };
    for (let i = 0; i < count; i++) {
      if (i % centres.length === 0) {
        await page.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement | null)?.click());
        await sleep(TAP_WINDOW_MS);
      }
      const before = await counters();
      const { x, y } = centres[i % centres.length]!;
      await page.mouse.click(x, y);
      await sleep(TAP_WINDOW_MS);
      const after = await counters();
      out.work.push(after.task - before.task);
      out.styles.push(after.styles - before.styles);
    }
    await page.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement | null)?.click());
    return out;
  } finally {
    await client.detach();
  }
}
