// The floor in the real program against the development back end: dine-in opens the tables, a
// free table gets a check, two checks on it are collected whole as one settlement and the table is
// free again; an open whose reply was lost, pressed again, makes one session; a check paid offline
// waits for its receipt number and is reprinted after synchronisation. Then, as the manager, item
// availability (a stopped product leaves the grid and the cart, a shared extra counts once, two
// quick taps send one request, a refusal puts the switch back) and the phone cart at 390x844.
// Screenshots go to build/e2e-screens/pos-*.png.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh. The development back end runs in this process, so
// that it can be stopped and started again with its state.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { closeDialog, LOCK_TITLE, modalFault, painted, shot, tapProduct, topDialogFault, unlock, waitForWords } from './pos-ui.ts';
import { clickButton, clickContaining, completeSetup, hasText, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const tableId = (label: string) => SEED.tables.find((t) => t.label === label)!.id;
const SUGAR = SEED.modifier_groups[0]!.options[1]!; // «سكر خفيف», offered by two products

async function confirmCart(page: Page) {
  await clickContaining(page, '.cart-foot button', 'أكّد الطلب');
}

/** The sheets checked whole once (modalFault); later openings only for standing on top. */
const checkedSheets = new Set<string>();

async function openFromRail(page: Page, label: 'الترابيزات' | 'الطلبات', sheet: string) {
  await clickButton(page, label, '.rail');
  await page.waitForSelector(`dialog[open] ${sheet}`, { timeout: 10000 });
  const fault = checkedSheets.has(sheet) ? await topDialogFault(page, sheet) : await modalFault(page, sheet);
  checkedSheets.add(sheet);
  assert.equal(fault, null, `${sheet} stands over the page`);
}

async function tapTable(page: Page, label: string) {
  await page.waitForFunction(() => document.querySelector('dialog[open] .table-tile:not([disabled])'), { timeout: 10000 });
  await page.evaluate((l: string) => {
    const tile = [...document.querySelectorAll('dialog[open] .table-tile')].find(
      (t) => t.querySelector('.table-tile__name')?.textContent?.replace(/\s+/g, ' ').trim() === `ترابيزة ${l}`,
    ) as HTMLButtonElement;
    tile.click();
  }, label);
}

const tileState = (page: Page, label: string) =>
  page.evaluate((l: string) => {
    const tile = [...document.querySelectorAll('dialog[open] .table-tile')].find(
      (t) => t.querySelector('.table-tile__name')?.textContent?.replace(/\s+/g, ' ').trim() === `ترابيزة ${l}`,
    );
    return tile?.querySelector('.tstate')?.textContent?.trim() ?? null;
  }, label);

const onGrid = (page: Page, name: string) =>
  page.evaluate(
    (n: string) => [...document.querySelectorAll('.grid .product-name')].some((e) => e.textContent === n && !e.closest('[hidden]')),
    name,
  );

const badge = (page: Page) => page.evaluate(() => document.querySelector('.avail-entry__badge')?.textContent ?? '0');

const switchState = (page: Page, name: string) =>
  page.evaluate(
    (n: string) =>
      [...document.querySelectorAll('dialog[open] .avail-switch')]
        .filter((s) => s.getAttribute('aria-label')?.endsWith(`«${n}»`))
        .map((s) => s.getAttribute('aria-checked')),
    name,
  );

if (insideKeyring('the floor, inside a private keyring', import.meta.url))
  describe('the floor', () => {
    const rig = usePosRig();
    let branchId = '';

    const confirmedOrders = () => [...rig.dev.state.orders.values()].filter((o) => o.order.status === 'confirmed').length;
    const requests = (path: string) => rig.dev.log.filter((r) => r.method === 'POST' && r.path === `/v1${path}`).length;

    test('dine-in: a table opened, two checks, the whole table collected as one settlement, the table free again', async () => {
      const page = rig.shell.page;
      await completeSetup(page, SEED.owner, 'كاشير الصالة');
      await waitForText(page, LOCK_TITLE, 30000);
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string } };
      branchId = state.activation.branch_id;
      await unlock(page, '1234');
      assert.equal(await page.$('.avail-entry'), null, 'the cashier has no availability entry');

      await clickButton(page, 'التشغيل', '.rail');
      await clickButton(page, 'افتح الوردية');
      await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
      await clickButton(page, 'الكاشير', '.rail');

      // «صالة» with no table chosen opens the floor.
      await clickContaining(page, '.cart-context .segments button', 'صالة');
      await page.waitForSelector('dialog[open] .tables-sheet', { timeout: 10000 });
      await tapTable(page, '1');
      await waitForWords(page, 'اتفتح شيك على ترابيزة 1');
      const [session] = [...rig.dev.state.tableSessions.values()];
      assert.equal(session?.table_id, tableId('1'));

      for (const [name, count] of [['آيس لاتيه', 1], ['كرواسون زبدة', 2]] as const) {
        await tapProduct(page, name);
        await confirmCart(page);
        await waitFor(async () => confirmedOrders() === count, `check ${count} confirmed`, 20000);
      }
      assert.equal(await page.$('dialog[open] .payment-sheet'), null, 'a dine-in check is not paid at once');

      await openFromRail(page, 'الطلبات', '.orders-sheet');
      await clickContaining(page, 'dialog[open] button', 'حصّل الترابيزة كلها');
      await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
      await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
      await waitForWords(page, 'إيصال #1', 30000);

      const settlements = [...rig.dev.state.settlements.values()].map((s) => s.settlement);
      assert.equal(settlements.length, 1, 'one settlement');
      const [paid] = settlements;
      const orderIds = [...rig.dev.state.orders.keys()].sort();
      assert.equal(paid!.kind, 'final');
      assert.equal(paid!.table_session_id, session!.id);
      assert.deepEqual([...new Set(paid!.allocations.map((a) => a.order_id))].sort(), orderIds);
      assert.equal(rig.dev.state.tableSessions.get(session!.id)?.status, 'closed');

      await openFromRail(page, 'الترابيزات', '.tables-sheet');
      await waitFor(async () => (await tileState(page, '1')) === 'متاحة', 'table 1 free again', 10000);

      // A second table with two checks, for the pictures of the floor and of the checks.
      await tapTable(page, '2');
      await waitForWords(page, 'اتفتح شيك على ترابيزة 2');
      for (const [name, count] of [['بسكويت البيت', 1], ['كرواسون زبدة', 2]] as const) {
        await tapProduct(page, name);
        await confirmCart(page);
        await waitFor(async () => confirmedOrders() === count, `table 2 check ${count}`, 20000);
      }
      await openFromRail(page, 'الطلبات', '.orders-sheet');
      await waitForWords(page, 'حصّل الترابيزة كلها');
      await waitForText(page, 'اتدفعت · إعادة طباعة الإيصال');
      await shot(rig.shell, 'orders-dialog');
      await closeDialog(page);
      await openFromRail(page, 'الترابيزات', '.tables-sheet');
      assert.equal(await tileState(page, '2'), 'مشغولة');
      await shot(rig.shell, 'tables-dialog');
      await closeDialog(page);
    });

    test('an open whose reply was lost after it was applied, pressed again, makes one session', async () => {
      const page = rig.shell.page;
      assert.equal(
        // Twice: the transport tries once more on a connection that closed without an answer.
        await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/branches/:branchId/table-sessions', apply_then_drop: true, times: 2 }),
        204,
      );
      await openFromRail(page, 'الترابيزات', '.tables-sheet');
      await tapTable(page, 'T1');
      await page.waitForSelector('dialog[open] .tables-sheet .notice.error', { timeout: 30000 });
      await tapTable(page, 'T1');
      await waitForWords(page, 'اتفتح شيك على ترابيزة T1');
      const sessions = [...rig.dev.state.tableSessions.values()].filter((s) => s.table_id === tableId('T1'));
      assert.equal(sessions.length, 1, 'one session');
      const opens = rig.dev.state.arrivals.filter((a) => a.command_type === 'table.open' && a.aggregate_id === tableId('T1'));
      assert.equal(opens[0]?.outcome, 'applied');
      assert.ok(opens.slice(1).every((a) => a.outcome === 'replayed'), 'every later arrival a replay');
      assert.equal(new Set(opens.map((a) => a.command_id)).size, 1, 'the retry carried the same command id');
    });

    test('a check paid offline waits for its number; after synchronisation and a reload it is reprinted', async () => {
      await rig.back.stop();
      let page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      await waitFor(() => hasText(page, 'أوفلاين'), 'the offline pill', 10000);
      await tapProduct(page, 'بسكويت البيت');
      await confirmCart(page);
      await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
      await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
      await waitForText(page, 'اتحصّل الكاش من غير نت', 20000);
      await openFromRail(page, 'الطلبات', '.orders-sheet');
      const waiting = await page.evaluate(() =>
        [...document.querySelectorAll('dialog[open] .paid-orders .order-row')].map((row) => ({
          text: row.textContent ?? '',
          disabled: (row.querySelector('button') as HTMLButtonElement).disabled,
        })),
      );
      assert.deepEqual(waiting.filter((row) => row.text.includes('الإيصال هيطلع بعد المزامنة')).map((row) => row.disabled), [true]);
      await closeDialog(page);

      const settledBefore = rig.dev.state.settlements.size;
      await rig.back.listen(rig.back.port);
      await waitFor(async () => rig.dev.state.settlements.size === settledBefore + 1, 'the offline payment synchronised', 90000);
      page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace, .lock-screen', { timeout: 30000 });
      if (await hasText(page, LOCK_TITLE)) await unlock(page, '1234');
      const settlement = [...rig.dev.state.settlements.values()].map((s) => s.settlement).at(-1)!;
      const order = rig.dev.state.orders.get(settlement.allocations[0]!.order_id)!.order;
      const receipt = [...rig.dev.state.receipts.values()].find((r) => r.settlement_id === settlement.id)!;
      await openFromRail(page, 'الطلبات', '.orders-sheet');
      await page.evaluate((ref: string) => {
        const row = [...document.querySelectorAll('dialog[open] .paid-orders .order-row')].find((r) =>
          r.querySelector('bdi')?.textContent === ref,
        );
        (row!.querySelector('button') as HTMLButtonElement).click();
      }, `#${order.order_number}`);
      await page.waitForFunction(() => !document.querySelector('dialog[open]'), { timeout: 10000 });
      await waitForWords(page, `إيصال #${receipt.receipt_number}`, 20000);
    });

    test('as the manager: stopping items, a shared extra, quick taps, a refusal; the phone cart', async () => {
      const page = rig.shell.page;
      await page.evaluate(() => (document.querySelector('.rail .avatar') as HTMLButtonElement).click());
      await unlock(page, '4321', 'كريم');
      await page.waitForSelector('.avail-entry', { timeout: 10000 });
      // Whether the bar fits at every width, role and state is pos-fit.e2e.ts's sweep; these are its pictures.
      await shot(rig.shell, 'manager-top-bar', [[1280, 800], [1024, 700], [920, 700]]);
      // The seed has a product and extras stopped already.
      const seeded = Number(await badge(page));
      assert.ok(seeded > 0, 'the seeded stopped items are counted');

      await tapProduct(page, 'آيس لاتيه');
      await page.waitForFunction(() => document.querySelectorAll('.cart-list .line-item').length === 1, { timeout: 5000 });
      const openSheet = async () => {
        await page.evaluate(() => (document.querySelector('.avail-entry') as HTMLButtonElement).click());
        await page.waitForSelector('dialog[open] .avail-list', { timeout: 10000 });
      };

      // A refusal first, while the sheet has no undo yet: the switch goes back, no undo appears.
      await openSheet();
      assert.equal(await modalFault(page, '.item-availability'), null, 'the availability sheet is modal');
      await rig.back.hook('/__test/next', {
        method: 'POST',
        path: '/v1/products/:id/availability',
        status: 403,
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ error: { code: 'FORBIDDEN', message: 'forbidden', correlation_id: 'c-1' } }),
      });
      await page.evaluate(() => (document.querySelector('dialog[open] [aria-label="أوقف «كابتشينو»"]') as HTMLButtonElement).click());
      await page.waitForSelector('dialog[open] .item-availability .notice.error', { timeout: 10000 });
      assert.deepEqual(await switchState(page, 'كابتشينو'), ['true']);
      assert.equal(await page.$('dialog[open] .undo-bar'), null);
      await closeDialog(page);

      // Stopping a product: the undo, then off the grid and out of the cart with the notice.
      await openSheet();
      await page.focus('dialog[open] input[type="search"]');
      await page.keyboard.type('آيس لاتيه');
      await page.evaluate(() => (document.querySelector('dialog[open] [aria-label="أوقف «آيس لاتيه»"]') as HTMLButtonElement).click());
      await waitForWords(page, 'اتوقف «آيس لاتيه»');
      await closeDialog(page);
      await waitFor(async () => !(await onGrid(page, 'آيس لاتيه')), 'the stopped product off the grid', 10000);
      await waitForText(page, 'صنف اتشال من الطلب لأنه مش متاح');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.cart-list .line-item').length), 0);
      assert.equal(await badge(page), String(seeded + 1));

      // A shared extra: two quick taps, one request; off under both products; counted once.
      await openSheet();
      await page.evaluate(() => {
        for (const expand of document.querySelectorAll('dialog[open] .avail-expand')) (expand as HTMLButtonElement).click();
      });
      await page.waitForSelector('dialog[open] .avail-options', { timeout: 5000 });
      const sentBefore = requests(`/modifier-options/${SUGAR.id}/availability`);
      await page.evaluate((name: string) => {
        const target = document.querySelector(`dialog[open] [aria-label="أوقف «${name}»"]`) as HTMLButtonElement;
        target.click();
        target.click();
      }, SUGAR.name);
      await waitForWords(page, `اتوقف «${SUGAR.name}»`);
      assert.equal(requests(`/modifier-options/${SUGAR.id}/availability`) - sentBefore, 1, 'one request for two taps');
      assert.deepEqual(await switchState(page, SUGAR.name), ['false', 'false']);
      await waitFor(async () => (await badge(page)) === String(seeded + 2), 'the shared extra counted once', 10000);

      await clickButton(page, 'غير المتاح بس', 'dialog[open]');
      await page.evaluate(() => {
        for (const expand of document.querySelectorAll('dialog[open] .avail-expand[aria-expanded="false"]')) {
          (expand as HTMLButtonElement).click();
        }
      });
      await shot(rig.shell, 'availability-sheet');
      await closeDialog(page);

      // The phone cart at 390x844: the next order goes to table 2, so a confirm opens no payment.
      await openFromRail(page, 'الترابيزات', '.tables-sheet');
      await tapTable(page, '2');
      await waitForWords(page, 'الطلب الجاي على ترابيزة 2');
      const client = await page.target().createCDPSession();
      await client.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
      try {
        await tapProduct(page, 'كرواسون زبدة');
        await page.evaluate(() => (document.querySelector('.mobile-cart') as HTMLButtonElement).click());
        await page.waitForSelector('.pos.mobile-order', { timeout: 5000 });
        await painted(page);
        await rig.shell.screenshot('pos-phone-cart-390x844');
        const checks = confirmedOrders();
        await confirmCart(page);
        await page.waitForSelector('.pos:not(.mobile-order) .mobile-cart', { timeout: 10000 });
        await waitFor(async () => confirmedOrders() === checks + 1, 'the phone order confirmed', 20000);
        await painted(page);
        await rig.shell.screenshot('pos-phone-after-confirm-390x844');
      } finally {
        await client.send('Emulation.clearDeviceMetricsOverride');
        await client.detach();
      }
    });
  });
