// A confirmed cart and a kill, in the real program: the cart is left until page storage has put
// it on disk, confirmed, the program SIGKILLed d seconds later and started again. Shared by the
// cart-once suite and the window measurement (tests/e2e/cart-once-window.ts). No test framework
// is imported here.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { sleep, waitFor } from './harness.ts';
import type { PosRig } from './pos-rig.ts';
import { LOCK_TITLE, tapProduct, unlock } from './pos-ui.ts';
import { clickContaining, completeSetup, hasText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

export const RESTORED = 'رجّعنا الطلب اللي كان مفتوح قبل ما الصفحة تتقفل.';
const CONFIRM = 'أكّد الطلب';

export interface Till {
  branchId: string;
  deviceId: string;
  /** The name of a product of one tap (one size, no choices). */
  product: string;
}

interface Product {
  name: string;
  available: boolean;
  modifier_group_ids: string[];
  variants: { active: boolean }[];
}

/** Sets the till up as a new user does and unlocks it with the seed's PIN. */
export async function setUpTill(rig: PosRig): Promise<Till> {
  const page = rig.shell.page;
  await completeSetup(page, SEED.owner, 'كاشير الكاونتر');
  await unlock(page, '1234');
  const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string; device_id: string } };
  const { branch_id: branchId, device_id: deviceId } = state.activation;
  const boot = (await rig.shell.invoke('store_meta_get', { key: `bootstrap:${branchId}` })).value as { catalog: { products: Product[] } };
  const simple = boot.catalog.products.find(
    (p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0,
  )!;
  return { branchId, deviceId, product: simple.name };
}

/** Waits for the cashier workspace after a start, unlocking it when it asks for the PIN. */
export async function workspace(page: Page): Promise<void> {
  await page.waitForSelector('.pos:not(.pos-booting) .workspace, .lock-screen', { timeout: 60000 });
  if (await hasText(page, LOCK_TITLE)) await unlock(page, '1234');
}

export const cartLines = (page: Page) => page.evaluate(() => document.querySelectorAll('.cart-list .line-item').length);

const cartKey = (till: Till) => `tovrel_cart:${till.branchId}:${till.deviceId}`;

/** The stored cart's text in page storage (not necessarily on disk yet), or null. */
export const storedCart = (page: Page, till: Till) =>
  page.evaluate((key: string) => localStorage.getItem(key), cartKey(till));

/** The files of the profile's page storage (a leveldb folder under the app folder's webview/). */
function localStorageFiles(appDir: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (dir.endsWith(join('Local Storage', 'leveldb'))) found.push(path);
    }
  };
  walk(join(appDir, 'webview'));
  return found;
}

/**
 * Waits until the cart as page storage holds it now has reached the disk: its "savedAt" stamp is
 * in the leveldb files (values of plain ASCII are stored as they are). Answers the seconds waited.
 */
export async function cartOnDisk(rig: PosRig, till: Till): Promise<number> {
  const text = await storedCart(rig.shell.page, till);
  if (text === null) throw new Error('no stored cart to wait for');
  const stamp = `"savedAt":${(JSON.parse(text) as { savedAt: number }).savedAt}`;
  const started = Date.now();
  await waitFor(
    () => localStorageFiles(rig.shell.appDir).some((file) => readFileSync(file).includes(stamp)),
    'the cart to reach the disk',
    120000,
  );
  return (Date.now() - started) / 1000;
}

/** Puts the one-tap product in the cart (unless it holds something) and waits until that cart is on disk. */
export async function cartReady(rig: PosRig, till: Till): Promise<void> {
  const page = rig.shell.page;
  if ((await cartLines(page)) === 0) await tapProduct(page, till.product);
  await cartOnDisk(rig, till);
}

/** How many order confirms the device's outbox holds. */
export async function queuedConfirms(rig: PosRig, till: Till): Promise<number> {
  const items = (await rig.shell.invoke('store_outbox_list', { branch_id: till.branchId })).value as { command_type: string }[];
  return items.filter((item) => item.command_type === 'order.confirm').length;
}

/** Empties the cart with its trash button (a cart offered again, so the next round starts empty). */
export async function clearCart(page: Page): Promise<void> {
  await page.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement | null)?.click());
  await waitFor(async () => (await cartLines(page)) === 0, 'the cart to empty', 5000);
}

/** Taps the confirm button without waiting for anything it starts. */
export async function tapConfirm(page: Page): Promise<void> {
  await clickContaining(page, '.cart-foot button', CONFIRM);
}

/** SIGKILLs the program `seconds` after now (nothing shuts down in order) and starts it again. */
export async function killAndStart(rig: PosRig, seconds: number): Promise<Page> {
  await sleep(seconds * 1000);
  rig.shell.proc.kill('SIGKILL');
  await rig.shell.exited;
  rig.shell.browser.disconnect();
  const page = await rig.start();
  await workspace(page);
  return page;
}

/** What the restarted till shows of the killed cart: its lines back, the notice, the stored key. */
export async function offeredAgain(rig: PosRig, till: Till): Promise<{ lines: number; notice: boolean; stored: boolean }> {
  const page = rig.shell.page;
  // The restore decides once the store has answered: the stale key is erased, or the lines are back.
  await waitFor(
    async () => (await cartLines(page)) > 0 || (await storedCart(page, till)) === null,
    'the restore to decide',
    20000,
  );
  return {
    lines: await cartLines(page),
    notice: await hasText(page, RESTORED),
    stored: (await storedCart(page, till)) !== null,
  };
}
