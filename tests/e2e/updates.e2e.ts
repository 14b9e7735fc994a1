// Updates in the real program, installed in a versioned layout by scripts/install.sh: the update
// watch's banner, the updates panel, a tampered package refused while 0.3.2 runs on, then a signed
// 0.3.3 (the same program with test-version.txt) installed after a backup, and the program
// restarting itself into it in the same process. Screenshots at 1366x768 and 1024x700.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { CDPSession, Page } from 'puppeteer-core';
import { PROGRAM, ROOT, startShell, tempRoot, waitFor, writeActivation, type Shell } from './harness.ts';
import { CERT_DIR, MinisignKeys, UpdateServer, ensureCerts } from './update-channel.ts';

const AR = { updateOpen: 'حدّث دلوقتي', install: 'نزّل التحديث', back: 'ارجع', menuUpdates: 'التحديثات' };
const GENERIC_ERROR = 'حصلت مشكلة في البرنامج. جرّب تاني، ولو اتكررت صدّر تقرير حالة الجهاز.';
const INSTALL_BUSY = 'التحديث هيستنى لحد ما الطلبات والتحصيلات تتبعت.';

async function click(page: Page, text: string): Promise<void> {
  await page.waitForFunction(
    (t: string) => [...document.querySelectorAll('button')].some((b) => b.textContent === t && !b.disabled),
    { timeout: 30000 },
    text,
  );
  await page.evaluate((t: string) => {
    [...document.querySelectorAll('button')].find((b) => b.textContent === t)!.click();
  }, text);
}

/** Screenshots at the real window's 1366x768 and at 1024x700. */
async function shots(shell: Shell, name: string): Promise<void> {
  await shell.screenshot(`${name}-1366x768`);
  const client: CDPSession = await shell.page.target().createCDPSession();
  await client.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 700, deviceScaleFactor: 1, mobile: false });
  await shell.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await shell.screenshot(`${name}-1024x700`);
  await client.send('Emulation.clearDeviceMetricsOverride');
  await client.detach();
}

/**
 * Calls `method` with `args` on the object of the page's own code that has every one of
 * `methods`, when there is exactly one; answers how many there are.
 */
async function callOnPageObject(page: Page, methods: string[], method: string, args: (string | boolean)[]): Promise<number> {
  const prototype = await page.evaluateHandle(() => Object.prototype);
  const objects = await page.queryObjects(prototype);
  return page.evaluate(
    (all: unknown[], methods: string[], method: string, args: (string | boolean)[]) => {
      const found = (all as Record<string, unknown>[]).filter((o) => methods.every((m) => typeof o?.[m] === 'function'));
      if (found.length === 1) void Promise.resolve((found[0]![method] as (...a: unknown[]) => unknown)(...args)).catch(() => undefined);
      return found.length;
    },
    objects,
    methods,
    method,
    args,
  );
}

/** What the POS does while it sends orders: the desktop platform's busy flag (and app_set_busy). */
async function setPosBusy(page: Page, busy: boolean): Promise<void> {
  assert.equal(await callOnPageObject(page, ['setBusy', 'isBusy'], 'setBusy', [busy]), 1, 'the desktop platform');
}

describe('updates in the real program', () => {
  const root = tempRoot();
  const install = join(root, 'R');
  const appDir = join(root, 'app');
  const keys = new MinisignKeys();
  const server = new UpdateServer();
  let good: Buffer;
  let shell: Shell;

  before(async () => {
    ensureCerts();
    const build = dirname(dirname(PROGRAM));
    execFileSync(join(ROOT, 'scripts/install.sh'), ['--prefix', install, build], {
      env: { ...process.env, XDG_DATA_HOME: join(root, 'data-home') },
      stdio: 'ignore',
    });
    const stage = join(root, 'stage');
    mkdirSync(join(stage, 'bin'), { recursive: true });
    copyFileSync(PROGRAM, join(stage, 'bin', 'morvat-pos'));
    copyFileSync(join(dirname(PROGRAM), 'morvat-pos-cli'), join(stage, 'bin', 'morvat-pos-cli'));
    writeFileSync(join(stage, 'bin', 'test-version.txt'), '0.3.3\n');
    execFileSync(join(ROOT, 'scripts/package-update.sh'), [stage, join(root, 'update.zip')], { stdio: 'ignore' });
    good = readFileSync(join(root, 'update.zip'));
    await server.listen();
    writeActivation(appDir);
    shell = await startShell({
      appDir,
      program: join(install, 'current', 'bin', 'morvat-pos'),
      timeout: 60000,
      env: {
        MORVAT_UPDATE_ENDPOINT: `${server.origin}/latest.json`,
        MORVAT_UPDATE_KEY: keys.publicKeyBase64,
        MORVAT_TEST_CA_FILE: join(CERT_DIR, 'ca.pem'),
      },
    });
  });

  after(async () => {
    await shell?.stop();
    await server.stop();
    rmSync(root, { recursive: true, force: true });
    rmSync(keys.dir, { recursive: true, force: true });
  });

  test('the banner announces 0.3.3; a tampered package is refused and 0.3.2 runs on', async () => {
    const tampered = Buffer.from(good);
    tampered.writeUInt8(tampered.readUInt8(tampered.length >> 1) ^ 0x40, tampered.length >> 1);
    server.offer('0.3.3', tampered, keys.sign(good), { notes: 'إيصالات أسرع وطباعة أوضح.\nFaster receipts.' });
    assert.equal(((await shell.invoke('app_state')).value as { version: string }).version, '0.3.2');

    // The watch's first background check comes 20 s after the activated shell started: the
    // suite runs that check of the watch at once instead of waiting it out.
    await waitFor(async () => (await callOnPageObject(shell.page, ['check', 'snapshot', 'subscribe'], 'check', [])) === 1, 'the update watch', 30000);
    await shell.page.waitForSelector('.shell-notices .update-banner', { timeout: 60000 });
    assert.match(await shell.page.$eval('.update-banner', (e) => e.textContent ?? ''), /0\.3\.3/);
    await shots(shell, 'update-banner');

    await click(shell.page, AR.updateOpen);
    await shell.page.waitForFunction(() => document.querySelector('.updates-panel')?.textContent?.includes('0.3.3'));
    await shots(shell, 'updates-panel');

    await setPosBusy(shell.page, true);
    await click(shell.page, AR.back);
    await click(shell.page, AR.menuUpdates);
    await shell.page.waitForFunction((t: string) => document.querySelector('.updates-panel')?.textContent?.includes(t), {}, INSTALL_BUSY);
    assert.equal(await shell.page.$eval('.updates-panel button.primary', (b) => (b as HTMLButtonElement).disabled), true);
    await shots(shell, 'updates-panel-busy');
    await setPosBusy(shell.page, false);
    await click(shell.page, AR.back);
    await click(shell.page, AR.menuUpdates);

    await click(shell.page, AR.install);
    await shell.page.waitForFunction((t: string) => document.querySelector('.updates-panel [role="alert"]')?.textContent === t, { timeout: 60000 }, GENERIC_ERROR);
    await shots(shell, 'updates-panel-refused');
    assert.equal(readlinkSync(join(install, 'current')), 'versions/0.3.2');
    assert.deepEqual(readdirSync(join(install, 'versions')), ['0.3.2']);
    assert.match(readlinkSync(`/proc/${shell.proc.pid}/exe`), /\/versions\/0\.3\.2\/bin\/morvat-pos$/);
    assert.equal(((await shell.invoke('app_state')).value as { version: string }).version, '0.3.2');
    assert.match(shell.log(), /installing update 0\.3\.3/);
  });

  test('Install writes a backup and the program restarts itself into 0.3.3', async () => {
    server.offer('0.3.3', good, keys.sign(good));
    const pid = shell.proc.pid;
    const programBefore = statSync(join(install, 'versions', '0.3.2', 'bin', 'morvat-pos')).size;
    await click(shell.page, AR.install);
    await waitFor(
      () => {
        try {
          return /\/versions\/0\.3\.3\/bin\/morvat-pos$/.test(readlinkSync(`/proc/${pid}/exe`));
        } catch {
          return false;
        }
      },
      'the program to replace itself',
      90000,
    );
    assert.equal(shell.proc.exitCode, null);
    await shell.reconnect();
    const state = (await shell.invoke('app_state')).value as { version: string; database: { status: string } };
    assert.equal(state.version, '0.3.3');
    assert.equal(state.database.status, 'ok');
    assert.equal(readlinkSync(join(install, 'current')), 'versions/0.3.3');
    assert.equal(statSync(join(install, 'versions', '0.3.2', 'bin', 'morvat-pos')).size, programBefore);
    assert.ok(existsSync(join(install, 'versions', '0.3.2', 'bin', 'morvat-pos-cli')));
    assert.ok(readdirSync(join(appDir, 'data', 'backups')).some((f) => f.endsWith('.manual.sqlite3')));
    assert.equal(readFileSync(join(install, 'versions', '0.3.3', 'bin', 'test-version.txt'), 'utf8'), '0.3.3\n');
  });
});
