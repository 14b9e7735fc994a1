// The device check and gate in the real program: before the cashier workspace mounts, the POS proves
// that the page still holds its device's key. Here: no answer never blocks the till (a page the
// engine reports offline asks nothing; a challenge slower than 3 s is skipped), an unlock refused as
// DEVICE_REVOKED leaves for the revoked gate, a device revoked on the back end shows that gate at
// the next start with the recovery sentence and the shell's menu button, and a revoked device with a
// sale queued offline names its 3 entries instead and keeps them. Screenshots of the gate cards go
// to build/e2e-screens/pos-device-*.png at 1366x768 and 1024x700.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh. The development back end runs in this process, so
// that it can be stopped and started again with its state.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { createDevServer, type DevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { ROOT, sleep, startShell, tempRoot, waitFor, type Shell } from './harness.ts';
import { clickButton, clickContaining, completeSetup, hasText, waitForText } from './screen-ui.ts';

const certs = join(ROOT, '.devserver');
const SEED = JSON.parse(readFileSync(join(ROOT, 'tools/devserver/src/fixture/seed.json'), 'utf8')) as {
  owner: { email: string; password: string };
};

const TEXT = {
  lockTitle: 'دخول الكاشير',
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

/** Keeps a screenshot of the main window at each size (emulated) as pos-device-{name}-{w}x{h}.png. */
async function shot(shell: Shell, name: string, sizes: Array<[number, number]> = [[1366, 768], [1024, 700]]) {
  const client = await shell.page.target().createCDPSession();
  for (const [width, height] of sizes) {
    await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    await sleep(250);
    await shell.screenshot(`pos-device-${name}-${width}x${height}`);
  }
  await client.send('Emulation.clearDeviceMetricsOverride');
  await client.detach();
}

/** The till: the staff lock screen or the workspace, never a device gate. */
async function waitForTill(page: Page, timeout = 30000) {
  await page.waitForFunction(
    (title: string) =>
      document.querySelector('.pos:not(.pos-booting) .workspace') !== null || document.body.innerText.includes(title),
    { timeout, polling: 100 },
    TEXT.lockTitle,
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

if (!process.env.MORVAT_IN_KEYRING) {
  test('the device check and gate, inside a private keyring', () => {
    const { NODE_TEST_CONTEXT: _, ...env } = process.env;
    const run = spawnSync(
      join(ROOT, 'scripts/with-keyring.sh'),
      ['env', 'MORVAT_IN_KEYRING=1', process.execPath, '--import', 'tsx', '--test', fileURLToPath(import.meta.url)],
      { cwd: ROOT, stdio: 'inherit', env },
    );
    assert.equal(run.status, 0);
  });
} else
  describe('the device check and gate', () => {
    const root = tempRoot();
    const appDir = join(root, 'app');
    let dev: DevServer;
    let back: TlsTestServer;
    let shell: Shell;
    let env: Record<string, string>;
    let branchId = '';
    let deviceId = '';

    const start = async () => {
      shell = await startShell({ appDir, env });
      return shell.page;
    };
    const restart = async () => {
      await shell.stop();
      return start();
    };
    const challenges = () => dev.log.filter((r) => r.method === 'POST' && r.path.endsWith('/challenge')).length;
    const outbox = async (): Promise<OutboxRow[]> =>
      (await shell.invoke('store_outbox_list', { branch_id: branchId })).value as OutboxRow[];
    /** Ends the staff session the back end holds, so that the next start asks for a PIN. */
    const endStaffSessions = () => {
      for (const session of dev.state.sessions.values()) session.staff = null;
    };

    before(async () => {
      execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
      dev = createDevServer();
      back = new TlsTestServer(dev, certs);
      await back.listen(0);
      env = { MORVAT_API_ORIGIN: back.origin, MORVAT_TEST_CA_FILE: join(certs, 'ca.pem') };
      await start();
    });

    after(async () => {
      await shell?.stop();
      if (back?.listening) await back.stop();
      rmSync(root, { recursive: true, force: true });
    });

    test('setup, then the device check proves the key and the till opens; a PIN brings the offline grant', async () => {
      const page = shell.page;
      await completeSetup(page, SEED.owner, 'كاشير الكاونتر');
      await waitForText(page, TEXT.lockTitle, 30000);
      const state = (await shell.invoke('app_state')).value as { activation: { branch_id: string; device_id: string } };
      branchId = state.activation.branch_id;
      deviceId = state.activation.device_id;
      assert.ok(challenges() >= 1, 'the device was checked before the workspace');
      await page.keyboard.type('1234');
      await clickButton(page, TEXT.enter);
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 20000 });
      await waitFor(async () => (await shell.invoke('store_meta_get', { key: `grant:${deviceId}` })).value !== null, 'the offline grant', 20000);
    });

    test('an unlock refused with DEVICE_REVOKED leaves the lock screen for the revoked gate', async () => {
      endStaffSessions();
      const page = await restart();
      await waitForText(page, TEXT.lockTitle, 30000);
      const refusal = JSON.stringify({ error: { code: 'DEVICE_REVOKED', message: 'device revoked', correlation_id: 'e2e' } });
      await back.hook('/__test/next', {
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
      await back.hook('/__test/next', { method: 'POST', path: '/v1/devices/:deviceId/challenge', apply: true, delay_ms: 6000 });
      dev.log.length = 0;
      const page = await restart();
      await waitForTill(page);
      await waitFor(() => challenges() === 1, 'the slow challenge', 10000);
      assert.equal(dev.log.filter((r) => r.path.endsWith('/verify')).length, 0, 'nothing was verified');
    });

    test('a page the engine reports offline asks nothing and opens the till on the stored device', async () => {
      let page = await restart();
      await waitForTill(page);
      // DevTools network emulation: navigator.onLine is false; the bridge still carries requests.
      await page.setOfflineMode(true);
      dev.log.length = 0;
      await page.reload();
      page = shell.page;
      assert.equal(await page.evaluate(() => navigator.onLine), false);
      await waitForTill(page);
      await sleep(1000);
      assert.equal(challenges(), 0, 'no challenge in the request log');
      await page.setOfflineMode(false);
    });

    test('the device revoked on the back end: at the next start the revoked gate, the recovery sentence, the menu button', async () => {
      assert.equal(await back.hook(`/__test/devices/${deviceId}/revoke`, {}), 200);
      const page = await restart();
      await waitForText(page, TEXT.revokedTitle, 30000);
      assert.ok(await hasText(page, `${TEXT.revokedBody} ${TEXT.recovery}`));
      assert.ok(await menuButtonOnCard(page));
      assert.equal(await page.$('.pos .workspace'), null);
      await shot(shell, 'revoked');
    });

    test('revoked with a one-line order queued offline: the warning names its 3 entries, no recovery, the entries kept', async () => {
      // Active again, then a sale queued while the back end is away.
      dev.state.devices.get(deviceId)!.status = 'active';
      await back.stop();
      let page = await restart();
      await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
      const boot = (await shell.invoke('store_meta_get', { key: `bootstrap:${branchId}` })).value as { catalog: Catalog };
      const product = boot.catalog.products.find(
        (p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0,
      );
      assert.ok(product, 'a product sold with one tap');
      await clickContaining(page, '.grid .product button, .grid button.product', product.name);
      await clickContaining(page, '.cart-foot button', TEXT.confirm);
      await waitForText(page, TEXT.offlineQueued, 20000);
      const queued = await outbox();
      assert.deepEqual(queued.map((row) => row.command_type), ['order.create_draft', 'order.add_line', 'order.confirm']);

      await shell.stop();
      await back.listen(back.port);
      assert.equal(await back.hook(`/__test/devices/${deviceId}/revoke`, {}), 200);
      page = await start();
      await waitForText(page, TEXT.stranded(3), 30000);
      assert.ok(await hasText(page, TEXT.revokedBody));
      assert.equal(await hasText(page, TEXT.recovery), false);
      assert.ok(await menuButtonOnCard(page));
      assert.equal(await page.evaluate(() => document.querySelector('.device-gate__stranded bdi')?.textContent), '3');
      await shot(shell, 'revoked-stranded');
      const kept = await outbox();
      assert.deepEqual(kept.map((row) => row.status), ['pending', 'pending', 'pending'], 'the queued sale is still in the store');
      assert.equal(dev.state.orders.size, 0, 'nothing was pushed under a revoked device');
    });
  });
