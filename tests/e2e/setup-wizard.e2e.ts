// First-run setup end to end: the real program from an empty app folder against the development
// back end, driven through its screens only. It needs a keyring and the development back end: when
// started without them it runs itself again inside scripts/with-keyring.sh and
// scripts/with-devserver.sh, which stop both afterwards. Screenshots of every step go to
// build/e2e-screens/setup-*.png.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { request } from 'node:https';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { ROOT, startShell, tempRoot, type Shell } from './harness.ts';
import { clickButton, currentStep, typeInto, waitForStep } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const ORIGIN = process.env.MORVAT_TEST_DEVSERVER_ORIGIN;
const CA_FILE = process.env.MORVAT_TEST_CA_FILE;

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

/** Keeps a screenshot of the main window as build/e2e-screens/setup-{name}.png. */
const shot = (shell: Shell, name: string) => shell.screenshot(`setup-${name}`);

/** One exchange with the development back end, trusting its CA. */
function backEnd(method: string, path: string, body?: string, cookie = ''): Promise<{ status: number; text: string; cookie: string }> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = { origin: 'https://e2e.morvat.test' };
    if (body !== undefined) headers['content-type'] = 'application/json';
    if (cookie) headers.cookie = cookie;
    const req = request(`${ORIGIN}${path}`, { method, headers, ca: readFileSync(CA_FILE!) }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (text += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, text, cookie: res.headers['set-cookie']?.[0]?.split(';')[0] ?? '' }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/** A GET as the owner, in a session of its own: the answer's text. */
async function ownerGet(path: string): Promise<string> {
  const login = await backEnd('POST', '/api/v1/auth/login', JSON.stringify({ email: SEED.owner.email, password: SEED.owner.password }));
  const answer = await backEnd('GET', `/api${path}`, undefined, login.cookie);
  assert.equal(answer.status, 200);
  return answer.text;
}

/** The back end's next answer to `method path` is `body`, two seconds late. */
async function slowNext(method: string, path: string, body: string) {
  const scripted = { method, path, delay_ms: 2000, status: 200, headers: { 'content-type': 'application/json' }, body };
  assert.equal((await backEnd('POST', '/__test/next', JSON.stringify(scripted))).status, 204);
}

/** The activated shell's first screen: the staff lock or the workspace. */
const POS_SCREEN = '.lock-screen, .pos:not(.pos-booting) .workspace';

function sessionInKeyring(): string {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'com.morvat.pos', 'user', 'api-session'], { encoding: 'utf8' });
  } catch {
    return '';
  }
}

if (!ORIGIN || !CA_FILE) {
  test('first-run setup, inside a private keyring and against the development back end', () => {
    // A test file that starts the test runner again must not look like a child of this one.
    const { NODE_TEST_CONTEXT: _, ...env } = process.env;
    const run = spawnSync(
      join(ROOT, 'scripts/with-keyring.sh'),
      [join(ROOT, 'scripts/with-devserver.sh'), process.execPath, '--import', 'tsx', '--test', fileURLToPath(import.meta.url)],
      { cwd: ROOT, stdio: 'inherit', env },
    );
    assert.equal(run.status, 0);
  });
} else describe('first-run setup', () => {
  const root = tempRoot();
  const appDir = join(root, 'app');
  const env = { MORVAT_API_ORIGIN: ORIGIN ?? '', MORVAT_TEST_CA_FILE: CA_FILE ?? '' };
  let shell: Shell | null = null;

  before(async () => {
    assert.equal((await backEnd('POST', '/__test/reset')).status, 204);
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
    await shot(shell, '1-checks');
    await clickButton(page, TEXT.continue);

    await waitForStep(page, TEXT.stepSignIn);
    await typeInto(page, TEXT.email, `  ${SEED.owner.email.toUpperCase()} `);
    await typeInto(page, TEXT.password, SEED.owner.password);
    await shot(shell, '2-sign-in');
    await clickButton(page, TEXT.signIn);

    // The owner has one branch: the wizard goes straight to the device step.
    await waitForStep(page, TEXT.stepRegister);
    await typeInto(page, TEXT.deviceLabel, 'كاشير الكاونتر');
    await shot(shell, '3-register');
    // The branch download is made slow, so its step stays on screen for its screenshot: the
    // snapshot's next read (the wizard's, after the registration and the native activation) is
    // answered late with the real snapshot.
    const snapshot = await ownerGet(`/v1/branches/${SEED.branch.id}/bootstrap`);
    await slowNext('GET', `/v1/branches/${SEED.branch.id}/bootstrap`, snapshot);
    await clickButton(page, TEXT.register);
    await page.waitForFunction(
      (steps: string[]) => steps.includes(document.querySelector('[aria-current="step"]')?.textContent ?? ''),
      { timeout: 20000, polling: 'mutation' },
      [TEXT.stepDownload, TEXT.stepPrinter],
    );
    if ((await currentStep(page)) === TEXT.stepDownload) await shot(shell, '4-download');
    await waitForStep(page, TEXT.stepPrinter);
    await shot(shell, '5-printer');
    await clickButton(page, TEXT.skip);

    await page.waitForFunction((t: string) => document.querySelector('h1')?.textContent === t, { timeout: 20000 }, TEXT.readyTitle);
    await shot(shell, '6-ready');
    await clickButton(page, TEXT.openPos);
    await page.waitForSelector(POS_SCREEN, { timeout: 30000 });
    await shot(shell, '7-activated');

    const state = (await shell.invoke('app_state')).value as { activation: { device_id: string; branch_id: string } | null; database: { status: string } };
    assert.equal(state.activation?.branch_id, SEED.branch.id);
    assert.equal(state.database.status, 'ok');
    assert.ok(existsSync(join(appDir, 'data', `pos-${state.activation!.device_id}.sqlite3`)));
    assert.notEqual(sessionInKeyring().trim(), '', 'the session is in the keyring');
    const saved = await shell.invoke('store_meta_get', { key: `bootstrap:${SEED.branch.id}` });
    assert.equal((saved.value as { branch?: { id?: string } } | null)?.branch?.id, SEED.branch.id, 'the branch snapshot is in the store');

    await shell.stop();
    shell = await startShell({ appDir, env });
    const again = (await shell.invoke('app_state')).value as { activation: { device_id: string } | null };
    assert.equal(again.activation?.device_id, state.activation!.device_id);
    await shell.page.waitForSelector(POS_SCREEN, { timeout: 30000 });
    const title = await shell.page.evaluate(() => document.querySelector('h1')?.textContent ?? null);
    assert.notEqual(title, TEXT.setupTitle, 'the restart opens the activated shell, not setup');
    assert.equal(await currentStep(shell.page), null);
    await shot(shell, '8-restarted');
  });
});
