// The cashier workspace in the real program, as the end-to-end suites of the POS drive it:
// screenshots at emulated sizes, the staff PIN, a product tile, an open dialog checked for standing
// alone over the page, where the toasts land. No test framework is imported here.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { ROOT, type Shell } from './harness.ts';
import { clickButton, clickContaining, dialogsInPlace, waitForText } from './screen-ui.ts';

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

/**
 * Keeps a picture of the window as build/e2e-screens/{name}.png without touching its layout. The
 * usual capture hides the page's scroll bar while it takes the picture: the page is laid out again
 * that much wider, and what depends on its width (the top bar's fit) changes under the test.
 */
export async function stillShot(shell: Shell, name: string): Promise<void> {
  const dir = join(ROOT, 'build', 'e2e-screens');
  mkdirSync(dir, { recursive: true });
  await dialogsInPlace(shell.page);
  await shell.page.screenshot({ path: join(dir, `${name}.png`), captureBeyondViewport: false });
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

interface AxNode {
  nodeId: string;
  ignored: boolean;
  role?: { value?: string };
  name?: { value?: string };
  childIds?: string[];
}

/** The focusable controls of a dialog, as the kit's Tab trap counts them. */
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * What of the page behind the open dialog that holds `inner` (a selector) still reaches the
 * cashier, or null when nothing does. The dialog must be the topmost one, and then:
 * - the engine's accessibility tree holds nothing outside it that is not ignored, and it holds its
 *   own status region (empty or not) for the page's toast;
 * - Tab and Shift+Tab, pressed round its controls and once more, never leave it;
 * - a tap on the page behind (a menu tile, or else a corner) reaches nothing but the dialog's
 *   backdrop, and the dialog stays open.
 * The focus is put back where it was.
 */
export async function modalFault(page: Page, inner: string): Promise<string | null> {
  const notOnTop = await topDialogFault(page, inner);
  if (notOnTop) return `the dialog is not the one on top with the focus: ${notOnTop}`;
  await page.evaluate(
    (sel: string, focusable: string) => {
      const dialog = document.querySelector(sel)!.closest('dialog')!;
      const w = globalThis as unknown as Record<string, unknown>;
      w.__modal = dialog;
      w.__modalFocus = document.activeElement;
      w.__modalControls = dialog.querySelectorAll(focusable).length;
    },
    inner,
    FOCUSABLE,
  );

  const client = await page.target().createCDPSession();
  try {
    const { nodes } = (await client.send('Accessibility.getFullAXTree')) as { nodes: AxNode[] };
    const title = await page.evaluate(() => (globalThis as unknown as { __modal: HTMLDialogElement }).__modal.querySelector('h2')?.textContent ?? '');
    const parent = new Map<string, string>();
    for (const n of nodes) for (const child of n.childIds ?? []) parent.set(child, n.nodeId);
    const dialog = nodes.find((n) => !n.ignored && n.role?.value === 'dialog' && n.name?.value === title);
    if (!dialog) return `the accessibility tree has no dialog named ${title}`;
    const inside = (n: AxNode) => {
      for (let id: string | undefined = n.nodeId; id; id = parent.get(id)) if (id === dialog.nodeId) return true;
      return false;
    };
    const behind = nodes.filter((n) => !n.ignored && n.role?.value !== 'RootWebArea' && !inside(n));
    if (behind.length > 0) {
      const seen = behind.slice(0, 5).map((n) => `${n.role?.value} "${n.name?.value ?? ''}"`);
      return `the accessibility tree holds ${behind.length} nodes of the page behind: ${seen.join(', ')}`;
    }
    if (!nodes.some((n) => !n.ignored && n.role?.value === 'status' && inside(n))) {
      return 'the dialog has no status region in the accessibility tree';
    }
  } finally {
    await client.detach();
  }

  const controls = await page.evaluate(() => (globalThis as unknown as { __modalControls: number }).__modalControls);
  const focusInside = () => page.evaluate(() => {
    const w = globalThis as unknown as { __modal: HTMLDialogElement };
    return w.__modal.contains(document.activeElement) ? null : (document.activeElement?.outerHTML.slice(0, 120) ?? 'nothing');
  });
  for (const shift of [false, true]) {
    if (shift) await page.keyboard.down('Shift');
    try {
      for (let i = 0; i <= controls; i++) {
        await page.keyboard.press('Tab');
        const out = await focusInside();
        if (out) return `${shift ? 'Shift+Tab' : 'Tab'} ${i + 1} left the dialog for ${out}`;
      }
    } finally {
      if (shift) await page.keyboard.up('Shift');
    }
  }

  const point = await page.evaluate(() => {
    const w = globalThis as unknown as Record<string, unknown> & { __modal: HTMLDialogElement };
    const box = w.__modal.getBoundingClientRect();
    const outside = (x: number, y: number) => x < box.left || x > box.right || y < box.top || y > box.bottom;
    const tile = [...document.querySelectorAll('.grid .product')]
      .map((t) => t.getBoundingClientRect())
      .map((r) => [r.left + r.width / 2, r.top + r.height / 2] as const)
      .find(([x, y]) => x > 0 && y > 0 && x < innerWidth && y < innerHeight && outside(x, y));
    const [x, y] = tile ?? [4, 4];
    const reached: string[] = [];
    const note = (e: Event) => {
      if (e.target !== w.__modal) reached.push(`${e.type} on ${(e.target as Element).className || (e.target as Element).tagName}`);
    };
    const types = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'];
    for (const type of types) window.addEventListener(type, note, true);
    w.__modalTap = { reached, stop: () => types.forEach((type) => window.removeEventListener(type, note, true)) };
    return { x, y };
  });
  await page.mouse.click(point.x, point.y);
  const tapFault = await page.evaluate(() => {
    const w = globalThis as unknown as {
      __modal: HTMLDialogElement;
      __modalTap: { reached: string[]; stop: () => void };
      __modalFocus: HTMLElement | null;
    };
    w.__modalTap.stop();
    const { reached } = w.__modalTap;
    const fault = reached.length > 0 ? `a tap behind the dialog reached ${reached.join(', ')}` : w.__modal.open ? null : 'a tap behind closed the dialog';
    w.__modalFocus?.focus();
    return fault;
  });
  return tapFault;
}

/**
 * Whether the open dialog that holds `inner` is the topmost one (what one sees at its centre, once
 * it stands in place) and has the focus: null when it does, else what is wrong.
 */
export async function topDialogFault(page: Page, inner: string): Promise<string | null> {
  await dialogsInPlace(page);
  return page.evaluate((sel: string) => {
    const dialog = document.querySelector(sel)?.closest('dialog');
    if (!dialog?.open) return `no open dialog holds ${sel}`;
    const r = dialog.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!top || !dialog.contains(top)) return `its centre shows ${top?.closest('dialog')?.querySelector('h2')?.textContent ?? top?.className ?? 'nothing'}`;
    if (!dialog.contains(document.activeElement)) return `the focus is on ${document.activeElement?.outerHTML.slice(0, 120)}`;
    return null;
  }, inner);
}

/**
 * Starts noting, in the page, every toast text written into the document: whether its region had
 * been in the document when an animation frame began (drawn, and shown to assistive technology,
 * empty before the text came), and whether that region was still in the document at the next
 * frame (a text written into a dialog as it closes is not). Read with `toastLandings`; a reload or
 * restart ends it.
 */
export async function watchToasts(page: Page): Promise<void> {
  await page.evaluate(() => {
    const landings: Array<{ text: string; drawn: boolean; stayed: boolean | null; region: Element }> = [];
    const drawn = new WeakSet<Element>();
    (globalThis as unknown as { __toasts: typeof landings }).__toasts = landings;
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (!(node instanceof HTMLElement) || !node.classList.contains('pos-toast__text')) continue;
          const region = record.target as Element;
          landings.push({ text: node.textContent ?? '', drawn: drawn.has(region), stayed: null, region });
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
    const frame = () => {
      for (const landing of landings) if (landing.stayed === null) landing.stayed = landing.region.isConnected;
      for (const region of document.querySelectorAll('[role="status"]')) drawn.add(region);
      requestAnimationFrame(frame);
    };
    frame();
  });
}

/** The toast texts noted since `watchToasts`, each with where it went: "drawn region" when all is well. */
export function toastLandings(page: Page): Promise<Array<[string, string]>> {
  return page.evaluate(() =>
    (globalThis as unknown as { __toasts: Array<{ text: string; drawn: boolean; stayed: boolean | null; region: Element }> }).__toasts.map(
      ({ text, drawn, stayed, region }): [string, string] => [
        text,
        !drawn ? 'a region not drawn before' : stayed === false ? 'a region about to go' : `drawn region${region.closest('dialog') ? ' of a dialog' : ''}`,
      ],
    ),
  );
}

/** Closes the open dialog by its head's button and waits until none is open. */
export async function closeDialog(page: Page) {
  await page.evaluate(() => (document.querySelector('dialog[open] .modal-head button') as HTMLButtonElement | null)?.click());
  await page.waitForFunction(() => !document.querySelector('dialog[open]'), { timeout: 10000 });
}
