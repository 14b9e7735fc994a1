// The web POS as a plain browser page in Debian's Chromium (apps/web/src/test-host, served with the
// development back end from one loopback origin): the device gate registers the page as a till,
// replays a registration whose reply was lost, finds a page's device again by its key, replaces
// the primary (and waits for the owner when the promotion is refused), refuses while the outbox has
// unsynced work, and sends a staff account or a signed-out page to the sign-in. Then the sale's
// browser-only paths, which the desktop never takes: the conditional snapshot refresh (304), one
// automatic print per receipt across a reload, the print attempt posted by the page, and the
// unload prompt while the pending strip has items. Screenshots: build/e2e-screens/pos-browser-*.png.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { ElementHandle, Page } from 'puppeteer-core';
import { CHROMIUM, startBrowserHost, type BrowserHost } from './browser-host.ts';
import { waitFor, windowListens } from './harness.ts';
import { painted } from './pos-ui.ts';
import { clickButton, clickContaining, hasText, typeInto, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const BRANCH = SEED.branch.id;

const TEXT = {
  unregistered: 'الجهاز ده مش متسجل ككاشير',
  register: 'سجّل الجهاز ده ككاشير',
  lockTitle: 'دخول الكاشير',
  network: 'مفيش اتصال بالسيرفر. اتأكد من النت وجرّب تاني — مفيش حاجة هتتكرر.',
  awaiting: 'اتسجّل الجهاز كجهاز فرعي، بس لسه مبقاش الأساسي.',
  retry: 'جرّب تاني',
  continueSecondary: 'كمّل كجهاز فرعي',
  unsynced: 'في عمليات على الجهاز ده لسه متزامنتش. زامنها الأول وبعدين سجّل الجهاز — مفيش حاجة اتمسحت.',
  ownerOnly: 'مالك الكافيه بس هو اللي يسجّل الأجهزة. اطلب منه يسجّل دخول على الجهاز ده.',
  unauthenticated: 'الجلسة انتهت. سجّل دخول تاني.',
  signIn: 'سجّل دخول',
  operationsTab: 'التشغيل',
  cashierTab: 'الكاشير',
  openShift: 'افتح الوردية',
  confirm: 'أكّد الطلب',
  paid: 'اتسجل الدفع',
};

interface Catalog {
  products: Array<{ name: string; available: boolean; modifier_group_ids: string[]; variants: Array<{ active: boolean }> }>;
}

/** The page's public key text, exported from its IndexedDB key pair (the private half never leaves). */
function pagePublicKey(page: Page): Promise<string | null> {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const open = indexedDB.open('tovrel-device-keys', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('keys', { keyPath: 'id' });
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const record = await new Promise<{ keyPair: CryptoKeyPair } | undefined>((resolve) => {
      const get = db.transaction('keys').objectStore('keys').get('device-ecdsa-p256');
      get.onsuccess = () => resolve(get.result as { keyPair: CryptoKeyPair } | undefined);
    });
    db.close();
    if (!record) return null;
    const spki = new Uint8Array(await crypto.subtle.exportKey('spki', record.keyPair.publicKey));
    return btoa(String.fromCharCode(...spki));
  });
}

const storedDeviceId = (page: Page) => page.evaluate(() => localStorage.getItem('tovrel_registered_device_id'));

describe('the web POS in a plain browser', { skip: !existsSync(CHROMIUM) && `no Chromium at ${CHROMIUM}` }, () => {
  let bh: BrowserHost;
  let till: Page;

  const dev = () => bh.host.dev;
  const devices = () => [...dev().state.devices.values()];
  const requests = () => dev().log.map((r) => `${r.method} ${r.path}`);
  const hook = async (path: string, body: unknown = {}) =>
    (await fetch(`${bh.origin}/__test${path}`, { method: 'POST', body: JSON.stringify(body) })).status;

  /** Signs in on the host's "/login" as the owner (or another account). */
  async function signIn(page: Page, account: { email: string; password: string } = SEED.owner) {
    await page.goto(`${bh.origin}/login`);
    await typeInto(page, 'الإيميل', account.email);
    await typeInto(page, 'كلمة السر', account.password);
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/login'), { timeout: 20000 }),
      clickButton(page, 'دخول'),
    ]);
  }

  async function openPos(page: Page) {
    await page.goto(`${bh.origin}/branches/${BRANCH}/pos`);
  }

  /** A fresh page (no key, no storage) signed in as the owner, on the registration form. */
  async function freshOwnerPage(): Promise<Page> {
    const page = await bh.freshPage();
    await signIn(page);
    await openPos(page);
    await page.waitForSelector('#dev-label', { timeout: 20000 });
    return page;
  }

  /** Screenshots at each size. Only the size changes: puppeteer reloads a page whose touch or mobile flag changes. */
  async function shots(page: Page, name: string, sizes: Array<[number, number]>) {
    for (const [width, height] of sizes) {
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      await bh.screenshot(page, `pos-browser-${name}-${width}x${height}`);
    }
    await page.setViewport({ width: 1366, height: 768, deviceScaleFactor: 1 });
  }

  before(async () => {
    bh = await startBrowserHost();
  });

  after(async () => {
    await bh?.stop();
  });

  test('register -> the till; the gate at 1366x768 and 390x844', async () => {
    till = await bh.freshPage();
    await openPos(till);
    await waitForText(till, TEXT.unauthenticated);
    await shots(till, 'gate-signed-out', [[1366, 768], [390, 844]]);
    await signIn(till);
    await openPos(till);
    await till.waitForSelector('#dev-label', { timeout: 20000 });
    await shots(till, 'gate-register', [[1366, 768], [390, 844]]);
    await clickButton(till, TEXT.register);
    await waitForText(till, TEXT.lockTitle, 30000);
    const [device] = devices();
    assert.equal(devices().length, 1);
    assert.equal(device!.kind, 'primary', 'the first till of the branch is its primary');
    assert.equal(device!.label, 'كاشير الكاونتر');
    assert.equal(device!.public_key, await pagePublicKey(till));
    assert.equal(await storedDeviceId(till), device!.id);
  });

  test('a registration whose reply is lost after it was applied, pressed again: one device, the first key', async () => {
    const page = await freshOwnerPage();
    // Dropped after the answer's head: dropped before it, Chromium itself sends the POST again
    // whenever it went out on an idle kept or preconnected connection, and the page never sees
    // the loss.
    assert.equal(
      await hook('/next', { method: 'POST', path: '/v1/branches/:branchId/devices', apply_then_drop: true, after_head: 'drop' }),
      204,
    );
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.network);
    const firstKey = await pagePublicKey(page);
    assert.equal(devices().filter((d) => d.public_key === firstKey).length, 1, 'applied before the reply was lost');
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.lockTitle, 30000);
    assert.equal(devices().length, 2);
    assert.equal(await pagePublicKey(page), firstKey);
    const mine = dev().state.devices.get((await storedDeviceId(page))!);
    assert.equal(mine?.public_key, firstKey);
    assert.equal(mine?.kind, 'secondary', 'a branch with a primary gets a secondary by default');
  });

  test('the stored id cleared -> found again by its key among newer devices, newest first; no new device', async () => {
    const page = await bh.freshPage();
    await signIn(page);
    await openPos(page);
    await page.waitForSelector('#dev-label', { timeout: 20000 });
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.lockTitle, 30000);
    const mine = await storedDeviceId(page);
    assert.equal(await hook('/devices', { count: 5 }), 200);
    const newer = devices().slice(-5).map((d) => d.id).reverse();
    const before = devices().length;

    await page.evaluate(() => localStorage.removeItem('tovrel_registered_device_id'));
    // The workspace locked that session to the till: the owner signs in again to register.
    await signIn(page);
    await openPos(page);
    await page.waitForSelector('#dev-label', { timeout: 20000 });
    dev().log.length = 0;
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.lockTitle, 30000);
    assert.equal(devices().length, before, 'nothing registered');
    assert.equal(await storedDeviceId(page), mine);
    const probes = requests().filter((r) => r.endsWith('/challenge')).map((r) => r.split('/')[3]);
    assert.deepEqual(probes.slice(0, 6), [...newer, mine]);
    assert.ok(!requests().includes(`POST /v1/branches/${BRANCH}/devices`));
  });

  test('"primary" while one exists: registered as secondary, then promoted', async () => {
    const page = await freshOwnerPage();
    const old = devices().find((d) => d.kind === 'primary' && d.status === 'active')!;
    await page.select('#dev-kind', 'primary');
    await waitForText(page, 'هيبقى جهاز فرعي ومش هيبيع من غير نت');
    await shots(page, 'gate-replace-primary', [[1366, 768], [390, 844]]);
    dev().log.length = 0;
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.lockTitle, 30000);
    const mine = dev().state.devices.get((await storedDeviceId(page))!)!;
    assert.equal(mine.kind, 'primary');
    assert.equal(dev().state.devices.get(old.id)!.kind, 'secondary');
    assert.deepEqual(
      requests().filter((r) => r.startsWith('POST') && /devices/.test(r)).map((r) => r.replace(/[0-9a-f-]{36}/g, ':id')),
      ['POST /v1/branches/:id/devices', 'POST /v1/devices/:id/promote-primary'],
    );
  });

  test('a refused promotion waits for the owner with both buttons; a retry once the old primary has settled promotes', async () => {
    const page = await freshOwnerPage();
    const old = devices().find((d) => d.kind === 'primary' && d.status === 'active')!;
    const key = `${old.id}:${randomUUID()}`;
    dev().state.operations.set(key, {
      id: randomUUID(), branch_id: BRANCH, device_id: old.id, command_id: key.split(':')[1]!, command_type: 'order.confirm',
      schema_version: 1, actor_user_id: 'x', aggregate_id: null, occurred_at: new Date().toISOString(),
      received_at: new Date().toISOString(), status: 'rejected', result_code: 'PRICE_CHANGED', response_body: null,
      resolution: null, resolved_at: null, resolved_by: null,
    });
    await page.select('#dev-kind', 'primary');
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.awaiting, 30000);
    assert.ok(await hasText(page, 'الجهاز الأساسي الحالي لسه عنده عمليات مش متزامنة'));
    await page.waitForFunction(
      (a: string, b: string) => {
        const names = [...document.querySelectorAll('button')].map((x) => x.textContent?.trim());
        return names.includes(a) && names.includes(b);
      },
      {},
      TEXT.retry,
      TEXT.continueSecondary,
    );
    await shots(page, 'gate-awaiting-promotion', [[1366, 768], [390, 844]]);
    const registered = dev().state.devices.get((await storedDeviceId(page))!)!;
    assert.equal(registered.kind, 'secondary');

    dev().state.operations.get(key)!.resolution = 'kept';
    await clickButton(page, TEXT.retry);
    await waitForText(page, TEXT.lockTitle, 30000);
    assert.equal(dev().state.devices.get(registered.id)!.kind, 'primary');
  });

  test('a pending outbox entry blocks the registration: its sentence, nothing sent', async () => {
    const page = await freshOwnerPage();
    await page.evaluate(
      (branchId: string, deviceId: string, commandId: string) =>
        (globalThis as unknown as { morvatTestHost: { enqueueOutbox(input: unknown): Promise<void> } }).morvatTestHost.enqueueOutbox({
          command_id: commandId, command_type: 'order.create_draft', schema_version: 1, aggregate_id: commandId,
          occurred_at: new Date().toISOString(), payload: {}, branch_id: branchId, device_id: deviceId,
        }),
      BRANCH,
      randomUUID(),
      randomUUID(),
    );
    const count = devices().length;
    dev().log.length = 0;
    await clickButton(page, TEXT.register);
    await waitForText(page, TEXT.unsynced);
    await shots(page, 'gate-unsynced', [[1366, 768]]);
    assert.equal(devices().length, count);
    assert.ok(!requests().some((r) => r === `POST /v1/branches/${BRANCH}/devices`));
  });

  test('an account without "device.manage": the owner-only note and the sign-in link, which comes back here', async () => {
    const page = await bh.freshPage();
    await signIn(page, SEED.accounts[0]);
    await openPos(page);
    await waitForText(page, TEXT.ownerOnly);
    assert.equal(await page.$('#dev-label'), null);
    await shots(page, 'gate-owner-only', [[1366, 768], [390, 844]]);
    await clickContaining(page, 'a', TEXT.signIn);
    await page.waitForFunction(() => location.pathname === '/login');
    assert.ok(await hasText(page, BRANCH), 'the sign-in knows which branch to go back to');
    await typeInto(page, 'الإيميل', SEED.owner.email);
    await typeInto(page, 'كلمة السر', SEED.owner.password);
    await clickButton(page, 'دخول');
    await page.waitForSelector('#dev-label', { timeout: 20000 });
  });

  test('the sale in a browser: conditional refresh, one automatic print per receipt across a reload, the attempt posted, the unload prompt', async () => {
    const page = till;
    // The page's print dialog, counted instead of shown.
    await page.evaluateOnNewDocument(() => {
      window.print = () => localStorage.setItem('test.prints', String(Number(localStorage.getItem('test.prints') ?? '0') + 1));
    });
    await page.reload();
    await waitForText(page, TEXT.lockTitle, 30000);
    await page.keyboard.type('1234');
    await clickButton(page, 'ادخل');
    await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
    await shots(page, 'catalogue', [[1366, 768], [390, 844]]);

    // Conditional refresh of the snapshot: a focus asks with the ETag it holds and gets 304. The
    // workspace listens for the focus from an effect that follows its first screen.
    await waitFor(() => windowListens(page, 'focus'), 'the workspace to listen for the focus');
    const refreshed = page.waitForResponse((r) => r.url().endsWith(`/api/v1/branches/${BRANCH}/bootstrap`) && r.request().headers()['if-none-match'] !== undefined, { timeout: 20000 });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal((await refreshed).status(), 304);

    await clickButton(page, TEXT.operationsTab, '.rail');
    await clickButton(page, TEXT.openShift);
    await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
    await clickButton(page, TEXT.cashierTab, '.rail');
    await page.click('.print-toggle');
    await page.waitForSelector('.print-toggle.is-on');

    // A product sold with one tap, tapped with real input (a prompt on leaving needs it).
    const simple = await page.evaluate(async (branchId: string) => {
      const snapshot = (await (await fetch(`/api/v1/branches/${branchId}/bootstrap`)).json()) as Catalog & { catalog: Catalog };
      return snapshot.catalog.products.find((p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0)!.name;
    }, BRANCH);
    const tapSimple = async () => {
      const tile = await page.evaluateHandle((name: string) =>
        [...document.querySelectorAll('.grid .product button, .grid button.product')].find((b) => b.textContent?.includes(name)), simple);
      await (tile.asElement() as ElementHandle<Element>).click();
    };
    await tapSimple();
    await clickContaining(page, '.cart-foot button', TEXT.confirm);
    await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
    await page.click('dialog[open] .collect-action');
    await waitForText(page, TEXT.paid, 30000);
    await waitFor(() => dev().state.printAttempts.length === 1, 'the print attempt posted', 10000);
    const [attempt] = dev().state.printAttempts;
    const [receipt] = [...dev().state.receipts.values()];
    assert.equal(attempt!.receipt_id, receipt!.id);
    assert.equal(attempt!.outcome, 'printed');
    const prints = () => page.evaluate(() => Number(localStorage.getItem('test.prints') ?? '0'));
    assert.equal(await prints(), 1);

    await page.reload();
    await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 });
    // A browser prints automatically only from the receipt bar's mount, after a zero delay: two
    // painted frames after the workspace, anything it would print has been printed.
    await painted(page);
    assert.equal(await prints(), 1, 'no second automatic print after a reload');
    const claimed = await page.evaluate(() => JSON.parse(localStorage.getItem('tovrel_auto_printed_receipts') ?? '[]') as string[]);
    assert.ok(claimed.includes(receipt!.id), 'the claim survives the reload');
    assert.equal(dev().state.printAttempts.length, 1);

    // The unload prompt while an order is still being sent.
    assert.equal(await hook('/next', { method: 'POST', path: '/v1/orders/commands', delay_ms: 4000, status: 503, times: 1 }), 204);
    await tapSimple();
    await clickContaining(page, '.cart-foot button', TEXT.confirm);
    await page.waitForSelector('.background-ops', { timeout: 5000 });
    // The strip shows first; the effect that follows it guards the unload.
    await waitFor(() => windowListens(page, 'beforeunload'), 'the unload guard');
    const prompt = new Promise<string>((resolve) => page.once('dialog', (dialog) => void dialog.dismiss().then(() => resolve(dialog.type()))));
    void page.reload().catch(() => undefined);
    assert.equal(await prompt, 'beforeunload');
    assert.ok(await page.$('.background-ops'), 'the page stayed');
  });
});
