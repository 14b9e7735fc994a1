// First-run setup end to end: the real program from an empty app folder against the development
// back end, driven through its screens only. It needs a keyring and the development back end: when
// started without them it runs itself again inside scripts/with-keyring.sh and
// scripts/with-devserver.sh, which stop both afterwards. Screenshots of every step go to
// build/e2e-screens/setup-*.png.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { ROOT, startShell, tempRoot, type Shell } from './harness.ts';

const ORIGIN = process.env.MORVAT_TEST_DEVSERVER_ORIGIN;
const CA_FILE = process.env.MORVAT_TEST_CA_FILE;
const SCREENS = join(ROOT, 'build/e2e-screens');
const SEED = JSON.parse(readFileSync(join(ROOT, 'tools/devserver/src/fixture/seed.json'), 'utf8')) as {
  owner: { email: string; password: string };
  branch: { id: string };
};

// The Arabic texts of the screens (the device's language starts as Arabic).
const TEXT = {
  stepChecks: 'التجهيز',
  stepSignIn: 'تسجيل الدخول',
  stepRegister: 'الجهاز',
  stepDownload: 'البيانات',
  stepPrinter: 'الطابعة',
  readyTitle: 'الجهاز جاهز',
  setupTitle: 'جهّز الكاشير على الجهاز ده',
  continue: 'كمّل',
  email: 'الإيميل',
  password: 'كلمة السر',
  signIn: 'دخول',
  deviceLabel: 'اسم الجهاز',
  register: 'سجّل الجهاز',
  skip: 'اتخطى',
  openPos: 'افتح الكاشير',
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function shot(page: Page, name: string) {
  mkdirSync(SCREENS, { recursive: true });
  // Only the viewport: a capture beyond it lays the right-to-left page out again, shifted.
  await page.screenshot({ path: join(SCREENS, `setup-${name}.png`), captureBeyondViewport: false });
}

function currentStep(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector('[aria-current="step"]')?.textContent ?? null);
}

async function waitForStep(page: Page, label: string, timeout = 20000) {
  await page.waitForFunction((l: string) => document.querySelector('[aria-current="step"]')?.textContent === l, { timeout, polling: 'mutation' }, label);
}

/** Clicks the enabled button whose text is exactly `text`. */
async function clickButton(page: Page, text: string) {
  await page.waitForFunction(
    (t: string) => [...document.querySelectorAll('button')].some((b) => b.textContent === t && !b.disabled),
    { timeout: 20000 },
    text,
  );
  await page.evaluate((t: string) => {
    [...document.querySelectorAll('button')].find((b) => b.textContent === t && !b.disabled)!.click();
  }, text);
}

/** Types into the input labelled `label`, as a person would. */
async function typeInto(page: Page, label: string, value: string) {
  const id = await page.evaluate(
    (l: string) => [...document.querySelectorAll('label')].find((e) => e.firstChild?.textContent === l)?.htmlFor ?? null,
    label,
  );
  assert.ok(id, `no field labelled ${label}`);
  await page.focus(`[id="${id}"]`);
  await page.keyboard.type(value);
}

function sessionInKeyring(): string {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'com.morvat.pos', 'user', 'api-session'], { encoding: 'utf8' });
  } catch {
    return '';
  }
}

if (!ORIGIN || !CA_FILE) {
  test('first-run setup, inside a private keyring and against the development back end', () => {
    const run = spawnSync(
      join(ROOT, 'scripts/with-keyring.sh'),
      [join(ROOT, 'scripts/with-devserver.sh'), process.execPath, '--import', 'tsx', '--test', fileURLToPath(import.meta.url)],
      { cwd: ROOT, stdio: 'inherit' },
    );
    assert.equal(run.status, 0);
  });
} else describe('first-run setup', () => {
  const root = tempRoot();
  const appDir = join(root, 'app');
  const env = { MORVAT_API_ORIGIN: ORIGIN ?? '', MORVAT_TEST_CA_FILE: CA_FILE ?? '' };
  let shell: Shell | null = null;

  before(async () => {
    await fetch(`${ORIGIN}/__test/reset`, { method: 'POST' }).catch(() => undefined);
  });
  after(async () => {
    await shell?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test('signs in, registers, activates, and a restart comes straight back to the activated shell', async () => {
    shell = await startShell({ appDir, env });
    const { page } = shell;

    await waitForStep(page, TEXT.stepChecks);
    await page.waitForFunction((t: string) => [...document.querySelectorAll('button')].some((b) => b.textContent === t), { timeout: 20000 }, TEXT.continue);
    await shot(page, '1-checks');
    await clickButton(page, TEXT.continue);

    await waitForStep(page, TEXT.stepSignIn);
    await typeInto(page, TEXT.email, `  ${SEED.owner.email.toUpperCase()} `);
    await typeInto(page, TEXT.password, SEED.owner.password);
    await shot(page, '2-sign-in');
    await clickButton(page, TEXT.signIn);

    // The owner has one branch: the wizard goes straight to the device step.
    await waitForStep(page, TEXT.stepRegister);
    await typeInto(page, TEXT.deviceLabel, 'كاشير الكاونتر');
    await shot(page, '3-register');
    await clickButton(page, TEXT.register);

    // The download is quick; the step is caught when it is on screen long enough.
    const deadline = Date.now() + 20000;
    let caught = false;
    while (Date.now() < deadline) {
      const step = await currentStep(page);
      if (step === TEXT.stepDownload && !caught) {
        await shot(page, '4-download');
        caught = true;
      }
      if (step === TEXT.stepPrinter) break;
      await sleep(20);
    }
    await waitForStep(page, TEXT.stepPrinter);
    await shot(page, '5-printer');
    await clickButton(page, TEXT.skip);

    await page.waitForFunction((t: string) => document.querySelector('h1')?.textContent === t, { timeout: 20000 }, TEXT.readyTitle);
    await shot(page, '6-ready');
    await clickButton(page, TEXT.openPos);
    await page.waitForFunction((t: string) => document.querySelector('h1')?.textContent !== t, { timeout: 20000 }, TEXT.readyTitle);
    await sleep(500);
    await shot(page, '7-activated');

    const state = (await shell.invoke('app_state')).value as { activation: { device_id: string; branch_id: string } | null; database: { status: string } };
    assert.equal(state.activation?.branch_id, SEED.branch.id);
    assert.equal(state.database.status, 'ok');
    assert.ok(existsSync(join(appDir, 'data', `pos-${state.activation!.device_id}.sqlite3`)));
    assert.notEqual(sessionInKeyring().trim(), '', 'the session is in the keyring');

    await shell.stop();
    shell = await startShell({ appDir, env });
    const again = (await shell.invoke('app_state')).value as { activation: { device_id: string } | null };
    assert.equal(again.activation?.device_id, state.activation!.device_id);
    await sleep(1500);
    const title = await shell.page.evaluate(() => document.querySelector('h1')?.textContent ?? null);
    assert.notEqual(title, TEXT.setupTitle, 'the restart opens the activated shell, not setup');
    assert.equal(await currentStep(shell.page), null);
    await shot(shell.page, '8-restarted');
  });
});
