// The device check and gate in the real program: before the cashier workspace mounts, the POS proves
// that the page still holds its device's key. Here: no answer never blocks the till (a page the
// engine reports offline asks nothing; a challenge slower than 3 s is skipped), an unlock refused as
// DEVICE_REVOKED leaves for the revoked gate, a device revoked on the back end shows that gate at
// the next start with the recovery sentence and the shell's menu button, and a revoked device with a
// sale queued offline names its 3 entries instead and keeps them. Screenshots of the gate cards go
// to build/e2e-screens/pos-device-*.png at 1366x768 and 1024x700.
//
// It stands on the POS rig (tests/e2e/pos-rig.ts): a private keyring, the development back end in
// this process, stopped and started again with its state.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { LOCK_TITLE, shot, tapProduct, unlock } from './pos-ui.ts';
import { clickButton, clickContaining, completeSetup, hasText, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';


const TEXT = {
  enter: 'ادخل',
  confirm: 'أكّد الطلب',
  offlineQueued: 'الطلب اتحفظ من غير نت وفي انتظار المزامنة ✓',
  revokedTitle: 'الجهاز ده اتلغى',
  revokedBody: 'تسجيل الجهاز ده اتلغى من لوحة المالك، فمش هيفتح شاشة الكاشير.',
  recovery: 'افتح قائمة الجهاز وانسَ الجهاز، وبعدها سجّله من جديد بحساب المالك.',
  stranded: (n: number) =>
    `الجهاز ده عليه ${n} عملية لسه متزامنتش واتلغى قبل ما تتزامن. العمليات محفوظة عليه ومش هتتمسح. كلّم الدعم قبل ما تسجّله من جديد.`,
  menu: 'قائمة الجهاز',
};

interface Catalog {
  products: Array<{ name: string; available: boolean; modifier_group_ids: string[]; variants: Array<{ active: boolean }> }>;
}

interface OutboxRow {
  command_type: string;
  status: string;
}

/** The till: the staff lock screen or the workspace, never a device gate. */
async function waitForTill(page: Page, timeout = 30000) {
  await page.waitForFunction(
    (title: string) =>
      document.querySelector('.pos:not(.pos-booting) .workspace') !== null || document.body.innerText.includes(title),
    { timeout, polling: 100 },
    LOCK_TITLE,
  );
  assert.equal(await hasText(page, TEXT.revokedTitle), false);
}

/** The gate's card holds the menu button of the shell (the way to its forget-device action). */
async function menuButtonOnCard(page: Page): Promise<boolean> {
  return page.evaluate(
    (label: string) => [...document.querySelectorAll('.lock-screen__card button')].some((b) => b.getAttribute('aria-label') === label),
    TEXT.menu,
  );
}

if (insideKeyring('the device check and gate, inside a private keyring', import.meta.url))
  describe('the device check and gate', () => {
    const rig = usePosRig();
    let branchId = '';
    let deviceId = '';

    const challenges = () => rig.dev.log.filter((r) => r.method === 'POST' && r.path.endsWith('/challenge')).length;
    const outbox = async (): Promise<OutboxRow[]> =>
      (await rig.shell.invoke('store_outbox_list', { branch_id: branchId })).value as OutboxRow[];
    /** Ends the staff session the back end holds, so that the next start asks for a PIN. */
    const endStaffSessions = () => {
      for (const session of rig.dev.state.sessions.values()) session.staff = null;
    };

    test('setup, then the device check proves the key and the till opens; a PIN brings the offline grant', async () => {
      const page = rig.shell.page;
      await completeSetup(page, SEED.owner, 'كاشير الكاونتر');
      await waitForText(page, LOCK_TITLE, 30000);
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string; device_id: string } };
      branchId = state.activation.branch_id;
      deviceId = state.activation.device_id;
      assert.ok(challenges() >= 1, 'the device was checked before the workspace');
      await unlock(page, '1234');
      await waitFor(async () => (await rig.shell.invoke('store_meta_get', { key: `grant:${deviceId}` })).value !== null, 'the offline grant', 20000);
    });

    test('an unlock refused with DEVICE_REVOKED leaves the lock screen for the revoked gate', async () => {
      endStaffSessions();
      const page = await rig.restart();
      await waitForText(page, LOCK_TITLE, 30000);
      const refusal = JSON.stringify({ error: { code: 'DEVICE_REVOKED', message: 'device revoked', correlation_id: 'e2e' } });
      await rig.back.hook('/__test/next', {
        method: 'POST',
        path: '/v1/devices/:deviceId/unlock',
        status: 403,
        headers: { 'content-type': 'application/json' },
        body: refusal,
      });
      await page.keyboard.type('1234');
      await clickButton(page, TEXT.enter);
      await waitForText(page, TEXT.revokedTitle, 20000);
      // The count read at that moment is 0: the shell can forget the device, so the way is offered.
      assert.ok(await hasText(page, TEXT.recovery));
      assert.ok(await menuButtonOnCard(page));
    });

    test('a challenge answered after more than 3 s opens the till on the stored device', async () => {
      await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/devices/:deviceId/challenge', apply: true, delay_ms: 6000 });
      rig.dev.log.length = 0;
      const page = await rig.restart();
      await waitForTill(page);
      await waitFor(() => challenges() === 1, 'the slow challenge', 10000);
      assert.equal(rig.dev.log.filter((r) => r.path.endsWith('/verify')).length, 0, 'nothing was verified');
    });

    test('a page the engine reports offline asks nothing and opens the till on the stored device', async () => {
      let page = await rig.restart();
      await waitForTill(page);
      // DevTools network emulation: navigator.onLine is false; the bridge still carries requests.
      await page.setOfflineMode(true);
      rig.dev.log.length = 0;
      await page.reload();
      page = rig.shell.page;
      assert.equal(await page.evaluate(() => navigator.onLine), false);
      // The till (or its lock screen) mounts only once the device check has decided: a challenge
      // asked for would have been answered, or given up after 3 s, before it shows.
      await waitForTill(page);
      assert.equal(challenges(), 0, 'no challenge in the request log');
      await page.setOfflineMode(false);
    });

    test('the device revoked on the back end: at the next start the revoked gate, the recovery sentence, the menu button', async () => {
      assert.equal(await rig.back.hook(`/__test/devices/${deviceId}/revoke`, {}), 200);
      const page = await rig.restart();
      await waitForText(page, TEXT.revokedTitle, 30000);
      assert.ok(await hasText(page, `${TEXT.revokedBody} ${TEXT.recovery}`));
      assert.ok(await menuButtonOnCard(page));
      assert.equal(await page.$('.pos .workspace'), null);
      await shot(rig.shell, 'device-revoked');
    });

    test('revoked with a one-line order queued offline: the warning names its 3 entries, no recovery, the entries kept', async () => {
      // Active again, then a sale queued while the back end is away.
      rig.dev.state.devices.get(deviceId)!.status = 'active';
      await rig.back.stop();
      let page = await rig.restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      const boot = (await rig.shell.invoke('store_meta_get', { key: `bootstrap:${branchId}` })).value as { catalog: Catalog };
      const product = boot.catalog.products.find(
        (p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0,
      );
      assert.ok(product, 'a product sold with one tap');
      await tapProduct(page, product.name);
      await clickContaining(page, '.cart-foot button', TEXT.confirm);
      await waitForText(page, TEXT.offlineQueued, 20000);
      const queued = await outbox();
      assert.deepEqual(queued.map((row) => row.command_type), ['order.create_draft', 'order.add_line', 'order.confirm']);

      await rig.shell.stop();
      await rig.back.listen(rig.back.port);
      assert.equal(await rig.back.hook(`/__test/devices/${deviceId}/revoke`, {}), 200);
      page = await rig.start();
      await waitForText(page, TEXT.stranded(3), 30000);
      assert.ok(await hasText(page, TEXT.revokedBody));
      assert.equal(await hasText(page, TEXT.recovery), false);
      assert.ok(await menuButtonOnCard(page));
      assert.equal(await page.evaluate(() => document.querySelector('.device-gate__stranded bdi')?.textContent), '3');
      await shot(rig.shell, 'device-revoked-stranded');
      const kept = await outbox();
      assert.deepEqual(kept.map((row) => row.status), ['pending', 'pending', 'pending'], 'the queued sale is still in the store');
      assert.equal(rig.dev.state.orders.size, 0, 'nothing was pushed under a revoked device');
    });
  });
