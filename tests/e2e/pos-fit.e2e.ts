// The till fits every screen, in the real program: a sweep of the top bar over widths 360-1920 px
// (every 16 px, and 1920), at heights 700 and 844, for the cashier, the manager and the waiter, with
// the pill online, syncing 3, offline 3 and offline 999, guest activity on and off, automatic
// printing on and off, the shift closed and open, and a branch name of 40 characters. At each size
// the page is exactly as wide as the viewport, every control of the bar lies wholly inside it and
// the bar's two ends do not overlap. Then the toast: over the payment sheet (drawn inside the open
// dialog) at three sizes, and inside the receipt bar. Then the overflow menu at 360, 600 and 720 px
// over the error banner and the pending strip: every entry takes a tap at its centre, and Escape, a
// choice and a dialog opened from it leave the focus on «المزيد».
//
// One program and one page for everything: states come from the development back end's hooks (in
// this process), the device store's own commands and the page (its network emulation), the viewport
// from the engine's device emulation; each size is checked once the bar has decided for its width.
// Screenshots go to build/e2e-screens/pos-fit-*.png.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { describe, test } from 'node:test';
import type { CDPSession, Page } from 'puppeteer-core';
import { waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { closeDialog, stillShot, tapProduct, topDialogFault, unlock, waitForWords } from './pos-ui.ts';
import { clickButton, clickContaining, completeSetup, dialogsInPlace, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const BRANCH_NAME = 'فرع شارع الجمهورية الرئيسي جنب المحطة ١٢'; // 40 characters
const WIDTHS = [...Array.from({ length: 98 }, (_, i) => 360 + 16 * i), 1920];
const HEIGHTS = [700, 844];
const STAFF = {
  cashier: { name: 'منى', pin: '1234' },
  manager: { name: 'كريم', pin: '4321' },
  waiter: { name: 'سامي', pin: '2468' },
} as const;
type Role = keyof typeof STAFF;
const ROLES = Object.keys(STAFF) as Role[];
const SYNC_PUSH = '/v1/branches/:branchId/sync/push';

/**
 * Whether the toast is what one sees at its centre. The toast takes no pointer input
 * (pointer-events: none), which hit testing honours, so it takes part in the probe for its length.
 */
type Box = { left: number; right: number; top: number; bottom: number };

function toastSeen(page: Page): Promise<{ hit: boolean; inDialog: boolean; box: Box | null }> {
  return page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    // The region that holds the text: the root's, or the topmost dialog's.
    const toast = document.querySelector('.pos-toast__text')?.parentElement ?? null;
    if (!toast) return { hit: false, inDialog: false, box: null };
    const r = toast.getBoundingClientRect();
    toast.style.pointerEvents = 'auto';
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    toast.style.pointerEvents = '';
    return { hit: at !== null && toast.contains(at), inDialog: toast.closest('dialog[open]') !== null, box: { left: r.left, right: r.right, top: r.top, bottom: r.bottom } };
  });
}

/** Sets the emulated viewport; null gives the window its own size (1366x768) back. */
async function viewport(client: CDPSession, size: { width: number; height: number } | null) {
  if (size) await client.send('Emulation.setDeviceMetricsOverride', { ...size, deviceScaleFactor: 1, mobile: false });
  else await client.send('Emulation.clearDeviceMetricsOverride');
}

/**
 * Waits until the bar has decided for its width (two frames, and the width it decided for is the
 * one it has), then answers what is wrong: nothing (null), or the first fault found.
 */
function barFault(page: Page): Promise<string | null> {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
    const bar = document.querySelector('.pos .work > header.top') as HTMLElement | null;
    if (!bar) return 'no top bar';
    for (let i = 0; i < 20; i++) {
      await frame();
      await frame();
      if (bar.dataset.fitWidth === String(bar.clientWidth)) break;
    }
    if (bar.dataset.fitWidth !== String(bar.clientWidth)) return `the bar did not settle (${bar.dataset.fitWidth} vs ${bar.clientWidth})`;
    const width = document.documentElement.clientWidth;
    const page = document.documentElement.scrollWidth;
    if (page !== width) return `the page is ${page} px wide in a ${width} px viewport`;
    const controls = [...bar.querySelectorAll('a, button')].filter(
      (c) => !c.closest('.top-fit-measure, .top-more__panel') && c.getClientRects().length > 0,
    );
    for (const control of controls) {
      const r = control.getBoundingClientRect();
      if (r.left < -0.5 || r.right > width + 0.5) {
        return `${control.getAttribute('aria-label') ?? control.textContent} lies at ${Math.round(r.left)}..${Math.round(r.right)}`;
      }
    }
    const names = controls.map((c) => c.getAttribute('aria-label') ?? '');
    if (!names.includes('قائمة الجهاز')) return 'the device menu button is not in the bar';
    const word = bar.querySelector(':scope > .top__end > .sync-state .sync-word')?.getBoundingClientRect();
    if (!word || word.width === 0 || word.left < 0 || word.right > width) return 'the sync state word is not on screen';
    const start = bar.querySelector(':scope > .top__start')!.getBoundingClientRect();
    const end = bar.querySelector(':scope > .top__end')!.getBoundingClientRect();
    // Right to left: the start side stands on the right.
    if (start.width > 0 && end.right > start.left + 0.5) return `the two ends overlap by ${Math.round(end.right - start.left)} px`;
    return null;
  });
}

if (insideKeyring('the till fits every screen, inside a private keyring', import.meta.url))
  describe('the till fits every screen', () => {
    const rig = usePosRig();
    let client: CDPSession;
    let branchId = '';
    let swept = 0;
    let sweepMs = 0;

    const page = () => rig.shell.page;
    const guest = (on: boolean) => rig.back.hook('/__test/branch', { table_calls_enabled: on });

    /** Locks the device and unlocks it as `role`, at the window's own size (the rail's avatar shows). */
    async function become(role: Role) {
      await viewport(client, null);
      await page().evaluate(() => (document.querySelector('.rail .avatar') as HTMLButtonElement).click());
      await unlock(page(), STAFF[role].pin, STAFF[role].name);
    }

    /** Refreshes the branch snapshot (guest switches, name) as a window focus does, and waits for it. */
    async function refreshBranch(guestOn: boolean) {
      await page().evaluate(() => window.dispatchEvent(new Event('focus')));
      await waitFor(
        async () => (await page().evaluate(() => document.querySelector('.pos .work > .top .guest-entry') !== null)) === guestOn,
        `guest activity ${guestOn ? 'on' : 'off'}`,
      );
    }

    async function setAutoPrint(on: boolean) {
      await viewport(client, null);
      const now = await page().evaluate(() => document.querySelector('.print-toggle')?.classList.contains('is-on') ?? false);
      if (now !== on) {
        await page().evaluate(() => (document.querySelector('.pos .work > .top .print-toggle') as HTMLButtonElement).click());
      }
      await page().waitForFunction((want: boolean) => document.querySelector('.print-toggle')?.classList.contains('is-on') === want, {}, on);
    }

    /** Every width at alternating heights; fails naming the size, the role and the state. */
    async function sweep(state: string) {
      const began = Date.now();
      for (const [i, width] of WIDTHS.entries()) {
        const height = HEIGHTS[i % 2]!;
        await viewport(client, { width, height });
        const fault = await barFault(page());
        swept += 1;
        assert.equal(fault, null, `at ${width}x${height}, ${state}: ${fault}`);
      }
      sweepMs += Date.now() - began;
      await viewport(client, null);
    }

    /** Queues `count` commands in the device store that the back end will not take. */
    async function queue(count: number) {
      const order = randomUUID();
      const inputs = Array.from({ length: count }, (_, i) => ({
        command_id: randomUUID(),
        command_type: i === 0 ? 'order.create_draft' : 'order.add_line',
        schema_version: 1,
        branch_id: branchId,
        aggregate_id: order,
        occurred_at: new Date().toISOString(),
        payload: { line: i },
        wire_bytes: 300,
      }));
      const { device_id } = ((await rig.shell.invoke('app_state')).value as { activation: { device_id: string } }).activation;
      const result = await rig.shell.invoke('store_outbox_enqueue_batch', { inputs: inputs.map((input) => ({ ...input, device_id })) });
      assert.ok(result.ok, JSON.stringify(result.value));
    }

    const pill = () => page().evaluate(() => document.querySelector('.pos .work > .top .sync-state')?.textContent?.trim() ?? '');

    test('setup: a branch with a name of 40 characters, the cashier at the till', async () => {
      assert.equal([...BRANCH_NAME].length, 40);
      rig.dev.state.seed.branch.settings.name = BRANCH_NAME;
      await completeSetup(page(), SEED.owner, 'كاشير العرض');
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string } };
      branchId = state.activation.branch_id;
      await unlock(page(), STAFF.cashier.pin, STAFF.cashier.name);
      await waitForWords(page(), BRANCH_NAME);
      client = await page().target().createCDPSession();
    });

    test('online, the shift closed: every role at every width', async () => {
      const plan: Array<[Role, boolean, boolean]> = [
        ['cashier', false, false],
        ['manager', true, true],
        ['waiter', true, false],
      ];
      for (const [role, guestOn, printOn] of plan) {
        if (role !== 'cashier') await become(role);
        await guest(guestOn);
        await refreshBranch(guestOn);
        await setAutoPrint(printOn);
        assert.equal(await pill(), 'متصل');
        if (role === 'manager') {
          await page().waitForSelector('.pos .work > .top .avail-entry');
          await rig.shell.screenshot('pos-fit-manager-online-1366x768');
        }
        await sweep(`${role}, online, guest ${guestOn ? 'on' : 'off'}, auto print ${printOn ? 'on' : 'off'}, shift closed`);
        if (role === 'manager') {
          // At the narrowest, the entries that left the bar are behind «المزيد», whole and on screen.
          await viewport(client, { width: 360, height: 700 });
          assert.equal(await barFault(page()), null);
          await page().evaluate(() => (document.querySelector('.pos .work > .top .top-more__button') as HTMLButtonElement).click());
          const menu = await page().evaluate(() => {
            const panel = document.querySelector('.pos .work > .top .top-more__panel') as HTMLElement;
            const r = panel.getBoundingClientRect();
            return {
              inside: r.left >= 0 && r.right <= document.documentElement.clientWidth && r.width > 0,
              names: [...panel.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')),
            };
          });
          await rig.shell.screenshot('pos-fit-manager-menu-360x700');
          await page().keyboard.press('Escape');
          await viewport(client, null);
          assert.ok(menu.inside, 'the overflow menu lies on screen');
          assert.ok(menu.names.some((n) => n?.startsWith('الأصناف المتاحة')), `the menu holds the availability entry: ${menu.names}`);
        }
      }
    });

    test('a sale: the toast inside the receipt bar, and over the payment sheet at three sizes; no layout loop', async () => {
      const p = page();
      await become('cashier');
      await clickButton(p, 'التشغيل', '.rail');
      await clickButton(p, 'افتح الوردية');
      await p.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
      await clickButton(p, 'الكاشير', '.rail');

      await tapProduct(p, 'كرواسون زبدة');
      await clickContaining(p, '.cart-foot button', 'أكّد الطلب');
      await p.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
      await p.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
      await p.waitForSelector('.pos.has-receipt-bar .receipt-bar', { timeout: 30000 });
      // A toast while the bar is up: the print toggle's notice.
      await p.evaluate(() => (document.querySelector('.pos .work > .top .print-toggle') as HTMLButtonElement).click());
      await p.waitForSelector('.pos-toast__text');
      const seenInBar = await toastSeen(p);
      const inBar = await p.evaluate((toast: Box) => {
        const bar = document.querySelector('.receipt-bar')!.getBoundingClientRect();
        const hidden = [...document.querySelectorAll('.receipt-bar__icon, .receipt-bar__text')].map((e) => getComputedStyle(e).visibility);
        return {
          inside: toast.left >= bar.left && toast.right <= bar.right && toast.top >= bar.top && toast.bottom <= bar.bottom,
          hidden,
        };
      }, seenInBar.box!);
      assert.ok(seenInBar.hit, 'the toast is seen inside the receipt bar');
      assert.ok(inBar.inside, 'the toast lies inside the receipt bar');
      assert.ok(inBar.hidden.length > 0 && inBar.hidden.every((v) => v === 'hidden'), `the bar's icon and text step back: ${inBar.hidden}`);
      await rig.shell.screenshot('pos-fit-toast-in-receipt-bar-1366x768');

      // Offline, a confirmed order opens the payment sheet with the toast that it was kept.
      await p.setOfflineMode(true);
      await waitFor(async () => (await pill()).startsWith('أوفلاين'), 'the offline pill');
      await tapProduct(p, 'كرواسون زبدة');
      await clickContaining(p, '.cart-foot button', 'أكّد الطلب');
      await p.waitForSelector('dialog[open] .payment-sheet', { timeout: 20000 });
      await waitForText(p, 'الطلب اتحفظ من غير نت وفي انتظار المزامنة ✓');
      // While the sheet rises the toast waits unseen inside it.
      await dialogsInPlace(p);
      for (const [width, height] of [[1366, 768], [1024, 700], [390, 844]] as const) {
        await viewport(client, { width, height });
        const seen = await toastSeen(p);
        assert.ok(seen.inDialog && seen.hit, `the toast is seen over the payment sheet at ${width}x${height}: ${JSON.stringify(seen)}`);
        assert.equal(await topDialogFault(p, '.payment-sheet'), null, `the payment sheet stands over the page at ${width}x${height}`);
        // The frame: 480 px wide, or at 720 px and below a bottom sheet 8 px above the bottom edge,
        // the viewport's width less 16 px (the engine's own cap on a modal dialog's width must not narrow it).
        const sheet = await p.evaluate(() => {
          const r = document.querySelector('dialog[open]')!.getBoundingClientRect();
          return { width: r.width, bottom: innerHeight - r.bottom };
        });
        const frame = width <= 720 ? { width: width - 16, bottom: 8 } : { width: 480 };
        assert.ok(
          Math.abs(sheet.width - frame.width) < 1 && (frame.bottom === undefined || Math.abs(sheet.bottom - frame.bottom) < 1),
          `the payment sheet's frame at ${width}x${height}: ${JSON.stringify(sheet)}`,
        );
        // At the top, 12 px down, centred.
        const middle = (seen.box!.left + seen.box!.right) / 2;
        assert.ok(Math.abs(seen.box!.top - 12) < 1 && Math.abs(middle - width / 2) < 16, `the toast's place at ${width}x${height}: ${JSON.stringify(seen.box)}`);
        if (width === 1366) await rig.shell.screenshot('pos-fit-toast-over-payment-1366x768');
      }
      await viewport(client, null);
      await closeDialog(p);
      await p.setOfflineMode(false);
      await waitFor(async () => (await pill()) === 'متصل', 'online again, the offline order synchronised', 30000);
      await setAutoPrint(false);
      assert.doesNotMatch(rig.shell.log(), /ResizeObserver/, 'no layout loop reported during the sale');
    });

    test('the overflow menu over the error and the pending strip at 360, 600 and 720 px; the focus kept', async () => {
      const p = page();
      await become('manager');
      // An order the back end refuses stays in the pending strip; putting it back into a cart that
      // is not empty is refused with the error banner: both strips stand under the top bar.
      await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/orders/commands', status: 503, times: 1 });
      await tapProduct(p, 'كرواسون زبدة');
      await clickContaining(p, '.cart-foot button', 'أكّد الطلب');
      await waitForText(p, 'رجّعه للسلة');
      await closeDialog(p); // the payment sheet the confirm opened
      await tapProduct(p, 'كرواسون زبدة');
      await clickButton(p, 'رجّعه للسلة');
      await p.waitForSelector('.pos-banners > .pos-banner > .notice.error');

      const button = '.pos .work > .top .top-more__button';
      /** Opens the menu with a tap on «المزيد»; it is open once its first entry shown has the focus. */
      async function openMenu() {
        await p.click(button);
        await p.waitForFunction(
          () => document.activeElement === [...document.querySelectorAll('.top-more__panel > *')].find((e) => e.getClientRects().length > 0),
        );
      }
      /** Waits until the menu is closed with the focus on «المزيد». */
      const focusBack = () =>
        p.waitForFunction(
          (b: string) => document.activeElement === document.querySelector(b) && document.querySelector(`${b}[aria-expanded="false"]`) !== null,
          {},
          button,
        );

      for (const width of [360, 600, 720]) {
        await viewport(client, { width, height: 700 });
        assert.equal(await barFault(p), null, `the bar at ${width} px`);
        await openMenu();
        const seen = await p.evaluate(() => {
          const strips = document.querySelector('.pos-banners')!.getBoundingClientRect();
          // The owner shortcut stays hidden on narrow screens, in the menu too.
          const entries = [...document.querySelectorAll<HTMLElement>('.top-more__panel > *')].filter((e) => e.getClientRects().length > 0);
          return {
            strips: {
              error: document.querySelector('.pos-banners > .pos-banner > .notice.error') !== null,
              pending: document.querySelector('.pos-banners > .background-ops') !== null,
            },
            entries: entries.map((entry) => {
              const r = entry.getBoundingClientRect();
              const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
              return {
                name: entry.getAttribute('aria-label') ?? entry.textContent?.trim(),
                hit: hit !== null && entry.contains(hit),
                seen: hit?.className ?? 'nothing',
                overStrips: r.bottom > strips.top && r.top < strips.bottom,
              };
            }),
          };
        });
        await stillShot(rig.shell, `pos-fit-menu-over-strips-${width}x700`);
        assert.deepEqual(seen.strips, { error: true, pending: true }, `the error and the pending strip are shown at ${width} px`);
        assert.ok(seen.entries.length >= 2, `the menu holds the entries that left the bar at ${width} px: ${JSON.stringify(seen.entries)}`);
        assert.ok(seen.entries.some((e) => e.overStrips), `some entry lies over the strips at ${width} px: ${JSON.stringify(seen.entries)}`);
        for (const entry of seen.entries) assert.ok(entry.hit, `at ${width} px a tap on «${entry.name}» lands on ${entry.seen}`);
        await p.keyboard.press('Escape');
        await focusBack();
      }

      // A choice that opens nothing: the print toggle.
      await viewport(client, { width: 360, height: 700 });
      assert.equal(await barFault(p), null);
      await openMenu();
      await p.click('.top-more__panel > .print-toggle');
      await focusBack();
      await p.waitForSelector('.pos-toast:not(:empty)');
      // A choice that opens a dialog: the focus goes inside it, and back to «المزيد» when it closes.
      await openMenu();
      await p.click('.top-more__panel > .avail-entry');
      await p.waitForFunction(() => document.activeElement?.closest('dialog[open]') != null);
      await p.keyboard.press('Escape');
      await p.waitForFunction(() => document.querySelector('dialog[open]') === null);
      await focusBack();

      // Back as before: the failed order put back and the cart emptied, automatic printing off.
      await viewport(client, null);
      await p.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement).click());
      await clickButton(p, 'رجّعه للسلة');
      await p.waitForFunction(() => !document.querySelector('.background-ops'));
      await p.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement).click());
      await setAutoPrint(false);
    });

    test('syncing 3, offline 3 and offline 999 with the shift open: every role at every width', async () => {
      // The back end refuses every push from here on: what is queued stays queued.
      await rig.back.hook('/__test/next', { method: 'POST', path: SYNC_PUSH, status: 503, body: '', times: 100000 });
      await queue(3);
      const states: Array<[string, number, boolean]> = [
        ['syncing 3', 3, false],
        ['offline 3', 3, true],
        ['offline 999', 999, true],
      ];
      const guestPlan: Record<Role, boolean[]> = { cashier: [true, false, true], manager: [false, true, true], waiter: [true, true, false] };
      for (const [s, [state, count, offline]] of states.entries()) {
        if (count === 999) await queue(996);
        for (const role of ROLES) {
          await become(role);
          const guestOn = guestPlan[role][s]!;
          await guest(guestOn);
          await refreshBranch(guestOn);
          await setAutoPrint((s + ROLES.indexOf(role)) % 2 === 0);
          await waitFor(async () => (await pill()) === `بيزامن${count} في الانتظار`, `the pill syncing ${count}`, 30000);
          if (offline) {
            await page().setOfflineMode(true);
            await waitFor(async () => (await pill()) === `أوفلاين${count} في الانتظار`, `the pill offline ${count}`);
          }
          if (role === 'manager' && state === 'offline 3') await rig.shell.screenshot('pos-fit-manager-offline-3-1366x768');
          await sweep(`${role}, ${state}, guest ${guestOn ? 'on' : 'off'}, shift open`);
          if (offline) await page().setOfflineMode(false);
        }
      }
      console.log(`# sweep: ${swept} sizes checked in ${(sweepMs / 1000).toFixed(1)} s (${(sweepMs / swept).toFixed(1)} ms each)`);
      assert.doesNotMatch(rig.shell.log(), /ResizeObserver/);
    });
  });
