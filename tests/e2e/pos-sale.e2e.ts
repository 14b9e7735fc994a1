// A sale at the counter in the real program, as a new user makes it: setup, staff PIN, open shift,
// two products (one through its sheet), confirm, exact cash, the receipt bar. Then the same with
// the back end stopped (a restart on the cache), its synchronisation once the back end is back
// (also when a push's answer is lost), a long shift's payment sheets let go once closed (the
// page's nodes over ten offline sales), SIGKILL in the middle of an offline confirm, closing while
// an order is being sent, and the lock surviving a restart. On the way: the options sheet, the
// payment sheet and the device menu are modal (the accessibility tree, Tab, a tap behind them),
// the last of dialogs opened over one another is on top, each toast text lands in a status region
// drawn before it, and the toast shows over the device menu. Screenshots of every screen and sheet
// go to build/e2e-screens/pos-*.png at 1366x768 and 1024x700, the catalogue also at 390x844.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh. The development back end runs in this process, so
// that it can be stopped and started again with its state.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { answeredCalls, countEvents, eventCount, keepAnsweredCalls, sleep, waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { modalFault, shot, tapProduct as tapNamed, toastLandings, topDialogFault, unlock, watchToasts } from './pos-ui.ts';
import { clickButton, clickContaining, completeSetup, hasText, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

/** Taps the tile of `product` in the grid. */
const tapProduct = (page: Page, product: Product) => tapNamed(page, product.name);


const TEXT = {
  lockTitle: 'دخول الكاشير',
  enter: 'ادخل',
  cashierTab: 'الكاشير',
  operationsTab: 'التشغيل',
  openShift: 'افتح الوردية',
  confirm: 'أكّد الطلب',
  paidReceipt1: 'اتسجل الدفع · إيصال #1',
  offline: 'أوفلاين',
  offlineQueued: 'الطلب اتحفظ من غير نت وفي انتظار المزامنة ✓',
  cashQueued: 'اتحصّل الكاش من غير نت',
  settledOffline: 'اتحصّل الكاش من غير نت ✓ الإيصال المرقّم هيتطبع من «الطلبات» بعد المزامنة.',
  settling: 'بنسجّل التحصيل…',
  synced: (n: number) => `اتزامنت ${n} عملية ✓`,
  deviceLocked: 'الجهاز مقفول',
  putBack: 'رجّعه للسلة',
};

interface Product {
  id: string;
  name: string;
  available: boolean;
  modifier_group_ids: string[];
  variants: { id: string; active: boolean; price_minor: number }[];
}
interface Catalog {
  products: Product[];
  modifier_groups: { id: string; min_select: number }[];
}

interface OutboxRow {
  command_id: string;
  command_type: string;
  aggregate_id: string | null;
  status: string;
}

/** Completes the options sheet: each unmet group gets its first choice, then the add button. */
async function completeSheet(page: Page) {
  await page.waitForSelector('dialog[open] .options-sheet', { timeout: 10000 });
  await page.evaluate(() => {
    for (const group of document.querySelectorAll('dialog[open] .option-group')) {
      if (!group.querySelector('.is-unmet')) continue;
      (group.querySelector('button:not([disabled])') as HTMLButtonElement | null)?.click();
    }
  });
  // The choices are applied when the add button is enabled, or the sheet has closed by itself.
  await page.waitForFunction(
    () => !document.querySelector('dialog[open] .options-sheet') || document.querySelector('dialog[open] .btn.primary:not([disabled])'),
    { timeout: 10000 },
  );
  if (await page.$('dialog[open] .options-sheet')) {
    await page.evaluate(() => (document.querySelector('dialog[open] .btn.primary:not([disabled])') as HTMLButtonElement).click());
  }
  await page.waitForFunction(() => !document.querySelector('dialog[open] .options-sheet'), { timeout: 10000 });
}

async function cartCount(page: Page): Promise<number> {
  return page.evaluate(() => document.querySelectorAll('.cart-list .line-item').length);
}

/**
 * Confirms the cart offline and collects the exact amount on the sheet that opens for a takeaway,
 * once the sheet shows that the sale was kept.
 */
async function confirmAndPayExact(page: Page) {
  await clickContaining(page, '.cart-foot button', TEXT.confirm);
  await page.waitForFunction(
    (text: string) => document.querySelector('dialog[open] .dialog-status')?.textContent === text,
    { timeout: 20000 },
    TEXT.offlineQueued,
  );
  await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
  await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
}

if (insideKeyring('a sale at the counter, inside a private keyring', import.meta.url))
  describe('a sale at the counter', () => {
    const rig = usePosRig();
    let branchId = '';
    let deviceId = '';
    let simple: Product;
    let withSheet: Product;

    const outbox = async (): Promise<OutboxRow[]> =>
      (await rig.shell.invoke('store_outbox_list', { branch_id: branchId })).value as OutboxRow[];

    test('setup, PIN, open shift, two products, confirm, exact cash: one order, settlement and receipt', async () => {
      const page = rig.shell.page;
      await completeSetup(page, SEED.owner, 'كاشير الكاونتر');
      await waitForText(page, TEXT.lockTitle, 30000);
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string; device_id: string } };
      branchId = state.activation.branch_id;
      deviceId = state.activation.device_id;
      const boot = (await rig.shell.invoke('store_meta_get', { key: `bootstrap:${branchId}` })).value as { catalog: Catalog };
      const required = new Set(boot.catalog.modifier_groups.filter((g) => g.min_select > 0).map((g) => g.id));
      const active = (p: Product) => p.variants.filter((v) => v.active);
      simple = boot.catalog.products.find((p) => p.available && active(p).length === 1 && p.modifier_group_ids.length === 0)!;
      withSheet = boot.catalog.products.find(
        (p) => p.available && p.modifier_group_ids.some((id) => required.has(id)),
      )!;
      assert.ok(simple && withSheet, 'the menu has a one-tap product and one with a required choice');
      await shot(rig.shell, 'lock-screen');

      await unlock(page, '1234');
      await watchToasts(page);
      await shot(rig.shell, 'catalogue');
      await shot(rig.shell, 'catalogue', [[390, 844]]);

      await clickButton(page, TEXT.operationsTab, '.rail');
      await page.waitForSelector('.operations-workspace', { timeout: 10000 });
      await shot(rig.shell, 'operations-closed');
      await clickButton(page, TEXT.openShift);
      await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
      await shot(rig.shell, 'operations-open');
      await clickButton(page, TEXT.cashierTab, '.rail');

      await tapProduct(page, simple);
      await tapProduct(page, withSheet);
      await page.waitForSelector('dialog[open] .options-sheet', { timeout: 10000 });
      assert.equal(await modalFault(page, '.options-sheet'), null, 'the options sheet is modal');
      await shot(rig.shell, 'options-sheet');
      await completeSheet(page);
      assert.equal(await cartCount(page), 2);
      await shot(rig.shell, 'cart');

      await clickContaining(page, '.cart-foot button', TEXT.confirm);
      await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
      assert.equal(await modalFault(page, '.payment-sheet'), null, 'the payment sheet is modal');
      await shot(rig.shell, 'payment-sheet');
      await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
      await waitForText(page, TEXT.paidReceipt1, 30000);
      // Raised as the sheet closed: straight into the root's region, drawn before.
      const landings = await toastLandings(page);
      assert.deepEqual(landings.filter(([, where]) => !where.startsWith('drawn region')), []);
      assert.deepEqual(landings.filter(([text]) => text === TEXT.settling), [[TEXT.settling, 'drawn region']]);

      const held = rig.dev.state;
      assert.equal(held.orders.size, 1, 'one order');
      assert.equal(held.settlements.size, 1, 'one settlement');
      assert.equal(held.receipts.size, 1, 'one receipt');

      // The receipt bar, an undo bar and a toast at once.
      await tapProduct(page, simple);
      await page.evaluate(() => (document.querySelector('.cart-list .is-remove, .cart-list .line-remove') as HTMLButtonElement).click());
      await page.waitForSelector('.undo-bar', { timeout: 5000 });
      await shot(rig.shell, 'notices-stacked');
      // The line stays removed (the offer runs out by itself): the next sale starts on an empty cart.
      assert.equal(await cartCount(page), 0);
      // Tiles came into view and the grid changed width (the 390 px picture): no layout loop.
      assert.doesNotMatch(rig.shell.log(), /ResizeObserver loop/, 'no layout loop reported during the sale');
    });

    test('offline: restart on the cache, a sale queued as n+2 and one payment.settle, synced once when back', async () => {
      await rig.back.stop();
      let page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      await waitFor(() => hasText(page, TEXT.offline), 'the offline pill', 10000);
      await shot(rig.shell, 'offline-catalogue');

      await watchToasts(page);
      await tapProduct(page, simple);
      await tapProduct(page, withSheet);
      await completeSheet(page);
      await confirmAndPayExact(page);
      await waitForText(page, TEXT.cashQueued, 20000);
      // The sheet opened with the first toast and closed with the second: each went into a region
      // drawn before it, the sheet's own and then the root's.
      const landings = await toastLandings(page);
      assert.deepEqual(landings.filter(([, where]) => !where.startsWith('drawn region')), []);
      assert.deepEqual(
        landings.filter(([text]) => text === TEXT.offlineQueued || text === TEXT.settledOffline),
        [
          [TEXT.offlineQueued, 'drawn region of a dialog'],
          [TEXT.settledOffline, 'drawn region'],
        ],
      );

      const queued = await outbox();
      const orderCommands = queued.filter((row) => row.command_type.startsWith('order.'));
      assert.equal(orderCommands.length, 2 + 2, 'create draft, two lines, confirm');
      assert.equal(new Set(orderCommands.map((row) => row.aggregate_id)).size, 1);
      assert.equal(queued.filter((row) => row.command_type === 'payment.settle').length, 1);

      // Back again: the first push is applied and its answer lost; the lookup settles it.
      await rig.back.listen(rig.back.port);
      assert.equal(await rig.back.hook('/__test/sync/apply-then-drop', { times: 2 }), 204);
      await waitFor(async () => (await outbox()).every((row) => row.status !== 'pending'), 'the first push', 60000);
      page = rig.shell.page;
      await waitFor(async () => (await outbox()).every((row) => row.status === 'accepted'), 'every command accepted', 90000);
      const ids = queued.map((row) => row.command_id);
      const applied = [...rig.dev.state.operations.values()].filter((op) => ids.includes(op.command_id));
      assert.equal(applied.length, ids.length, 'each command applied once');
      assert.equal(rig.dev.state.orders.size, 2);
      assert.equal(rig.dev.state.settlements.size, 2);
    });

    test('a long shift: the payment sheets of offline sales are let go once closed', async () => {
      // A fresh start without the back end (the toast watch of the tests before holds every
      // region it saw).
      await rig.back.stop();
      try {
        const page = await rig.restart();
        await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
        await waitFor(() => hasText(page, TEXT.offline), 'the offline pill', 10000);
        // One sale from the page's own script, each step waited for frame by frame: no handle of
        // this process holds an element of the page.
        const sale = () =>
          page.evaluate(async (name: string, queuedText: string) => {
            const until = async (ready: () => unknown, what: string) => {
              for (let frame = 0; !ready(); frame++) {
                if (frame > 1200) {
                  const shown = [...document.querySelectorAll('dialog[open], [role="status"], [role="alert"]')].map((e) => e.textContent?.trim()).filter(Boolean);
                  throw new Error(`no ${what}; on screen: ${shown.join(' | ').slice(0, 600)}`);
                }
                await new Promise((r) => requestAnimationFrame(r));
              }
            };
            const tile = [...document.querySelectorAll<HTMLButtonElement>('.grid button.product')].find(
              (b) => b.querySelector('.product-name')?.textContent === name,
            )!;
            tile.click();
            const confirm = () =>
              [...document.querySelectorAll<HTMLButtonElement>('.cart-foot button')].find((b) => b.textContent?.includes('أكّد الطلب') && !b.disabled);
            await until(confirm, 'confirm');
            confirm()!.click();
            const collect = () => document.querySelector<HTMLButtonElement>('dialog[open] .collect-action:not([disabled])');
            await until(() => collect() && document.body.innerText.includes(queuedText), 'payment sheet');
            collect()!.click();
            await until(() => !document.querySelector('dialog[open]'), 'closed sheet');
          }, simple.name, TEXT.offlineQueued);
        const nodes = async () => {
          const client = await page.target().createCDPSession();
          await client.send('HeapProfiler.collectGarbage');
          const { nodes: count } = (await client.send('Memory.getDOMCounters')) as { nodes: number };
          await client.detach();
          return count;
        };
        for (let i = 0; i < 2; i++) await sale();
        const before = await nodes();
        for (let i = 0; i < 10; i++) await sale();
        const grown = (await nodes()) - before;
        // A payment sheet is about 60 nodes: ten kept would be 600.
        assert.ok(grown < 60, `ten more sales left ${grown} more nodes in the page`);
      } finally {
        await rig.back.listen(rig.back.port);
      }
      await waitFor(async () => (await outbox()).every((row) => row.status === 'accepted'), 'the sales synced', 90000);
    });

    test('dialogs over dialogs, and the sync toast over the device menu after a plain reconnect', async () => {
      await rig.back.stop();
      let page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      await tapProduct(page, simple);
      await clickContaining(page, '.cart-foot button', TEXT.confirm);
      await waitForText(page, TEXT.offlineQueued, 20000);
      // The device menu over the payment sheet: the menu is modal, the sheet behind it too.
      await page.keyboard.press('F10');
      await page.waitForSelector('dialog[open] .native-menu', { timeout: 10000 });
      assert.equal(await modalFault(page, '.native-menu'), null, 'the device menu is modal over the payment sheet');
      // The sheet closes under the menu and the orders open: the last one opened is on top, with the focus.
      // Clicks from the page's own script: the page behind the menu takes no tap.
      await page.evaluate(() => {
        const close = document.querySelector('dialog[open] .payment-sheet')?.closest('dialog')?.querySelector('.modal-head button');
        close?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
      await page.waitForFunction(() => !document.querySelector('dialog[open] .payment-sheet'), { timeout: 10000 });
      await page.evaluate(() => {
        const orders = [...document.querySelectorAll('.rail button')].find((b) => b.textContent?.includes('الطلبات'));
        orders?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
      await page.waitForSelector('dialog[open] .orders-sheet', { timeout: 10000 });
      assert.equal(await topDialogFault(page, '.orders-sheet'), null, 'the orders, opened last, are on top');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('dialog[open] .orders-sheet'), { timeout: 10000 });
      assert.equal(await topDialogFault(page, '.native-menu'), null, 'the device menu is on top again');

      // Back online with the menu open: the sync toast shows inside the menu, at the top.
      await rig.back.listen(rig.back.port);
      page = rig.shell.page;
      const where = await page.waitForFunction(
        (text: string) => {
          const toast = [...document.querySelectorAll('.pos-toast__text')].find((t) => t.textContent === text);
          if (!toast) return null;
          const r = toast.parentElement!.getBoundingClientRect();
          return { inMenu: toast.closest('dialog')?.querySelector('.native-menu') != null, top: r.top, middle: (r.left + r.right) / 2, width: innerWidth };
        },
        { timeout: 90000, polling: 100 },
        TEXT.synced(3),
      );
      const seen = (await where.jsonValue()) as { inMenu: boolean; top: number; middle: number; width: number };
      await where.dispose();
      assert.ok(seen.inMenu && Math.abs(seen.top - 12) < 1 && Math.abs(seen.middle - seen.width / 2) < 16, `the toast over the device menu: ${JSON.stringify(seen)}`);
      await rig.shell.screenshot('pos-toast-over-device-menu-1366x768');
      await page.keyboard.press('F10');
      await page.waitForFunction(() => !document.querySelector('dialog[open]'), { timeout: 10000 });
    });

    test('SIGKILL in the middle of an offline confirm leaves whole orders', async () => {
      await rig.back.stop();
      for (const delay of [0, 3, 8, 15, 30]) {
        const page = await rig.restart();
        await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
        if ((await cartCount(page)) === 0) await tapProduct(page, simple);
        await page.evaluate(() => {
          const button = [...document.querySelectorAll('.cart-foot button')].find((b) => b.textContent?.includes('أكّد الطلب'));
          (button as HTMLButtonElement).click();
        });
        await sleep(delay);
        rig.shell.proc.kill('SIGKILL');
        await rig.shell.exited;
      }
      await rig.start();
      const byOrder = new Map<string, string[]>();
      for (const row of await outbox()) {
        if (!row.command_type.startsWith('order.') || row.aggregate_id === null) continue;
        byOrder.set(row.aggregate_id, [...(byOrder.get(row.aggregate_id) ?? []), row.command_type]);
      }
      for (const [order, types] of byOrder) {
        assert.equal(types.filter((t) => t === 'order.create_draft').length, 1, `${order}: one draft`);
        assert.equal(types.filter((t) => t === 'order.confirm').length, 1, `${order}: whole (${types.join(', ')})`);
      }
    });

    test('closing is refused while an order is being sent', async () => {
      await rig.back.listen(rig.back.port);
      const page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace, .lock-screen', { timeout: 30000 });
      if (await hasText(page, TEXT.lockTitle)) await unlock(page, '1234');
      await waitFor(async () => (await outbox()).every((row) => row.status === 'accepted'), 'the earlier outbox synced', 90000);
      await countEvents(page, 'close-blocked');
      await keepAnsweredCalls(page, 'app_set_busy');
      // The order's first command waits three seconds, then fails.
      await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/orders/commands', delay_ms: 3000, status: 503, times: 1 });
      if ((await cartCount(page)) === 0) await tapProduct(page, simple);
      await clickContaining(page, '.cart-foot button', TEXT.confirm);
      await page.waitForSelector('.background-ops', { timeout: 5000 });
      // The page tells the shell after the strip shows: the close is asked once the shell knows.
      await waitFor(async () => (await answeredCalls(page, 'app_set_busy')).some((args) => (args as { busy: boolean }).busy), 'the shell told of the order');
      rig.shell.requestClose();
      await waitFor(async () => (await eventCount(page, 'close-blocked')) === 1, 'the close to be refused', 5000);
      assert.equal(rig.shell.proc.exitCode, null, 'the window stays open');
      await waitForText(page, TEXT.putBack, 20000);
      await shot(rig.shell, 'pending-strip');
      await clickButton(page, TEXT.putBack);
      await page.waitForFunction(() => !document.querySelector('.background-ops'), { timeout: 5000 });
      await page.keyboard.press('Escape');
      await page.evaluate(() => (document.querySelector('dialog[open] .modal-head button') as HTMLButtonElement | null)?.click());
    });

    test('a lock made offline survives a restart, and back online it asks for a PIN', async () => {
      await rig.back.stop();
      let page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      await page.evaluate(() => (document.querySelector('.rail .avatar') as HTMLButtonElement).click());
      await waitForText(page, TEXT.deviceLocked);
      await shot(rig.shell, 'device-locked');
      page = await rig.restart();
      await waitForText(page, TEXT.deviceLocked, 30000);
      assert.equal(await page.$('.pos:not(.pos-booting) .workspace'), null);
      // The back end never heard of the lock: its staff session must not reopen the counter.
      await rig.back.listen(rig.back.port);
      page = await rig.restart();
      await waitForText(page, TEXT.lockTitle, 30000);
      assert.equal(await page.$('.pos:not(.pos-booting) .workspace'), null);
    });
  });
