// The desktop shell end to end: the real program, offscreen, driven over the DevTools port.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  APP_URL,
  PROGRAM,
  countEvents,
  eventCount,
  freePort,
  shellEnv,
  sleep,
  startShell,
  storePath,
  tempRoot,
  waitFor,
  writeActivation,
  type Shell,
} from './harness.ts';

function exitWithin(shell: Shell, ms = 10000): Promise<number | null | 'still running'> {
  return Promise.race([shell.exited, sleep(ms).then(() => 'still running' as const)]);
}

function pngSize(png: Buffer): [number, number] {
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

describe('main window and its bridge', () => {
  let shell: Shell;
  before(async () => {
    shell = await startShell();
  });
  after(async () => {
    await shell.stop();
  });

  test('the page calls app_state through the bridge', async () => {
    const r = await shell.invoke('app_state');
    assert.equal(r.ok, true, JSON.stringify(r.value));
    const state = r.value as Record<string, unknown>;
    assert.equal(state.os, 'linux');
    assert.equal(typeof state.version, 'string');
  });

  test('names are exact; the print window answers are refused for the main window', async () => {
    assert.deepEqual(await shell.invoke('App_State'), { ok: false, value: 'Command App_State not found' });
    assert.deepEqual(await shell.invoke('app_state '), { ok: false, value: 'Command app_state  not found' });
    for (const name of ['print_window_ready', 'print_window_failed', 'print_window_raster']) {
      assert.deepEqual(await shell.invoke(name, { job_id: 'j' }), {
        ok: false,
        value: `Command ${name} not allowed by ACL`,
      });
    }
    assert.deepEqual(await shell.invoke('plugin:updater|check'), {
      ok: false,
      value: 'Command plugin:updater|check not allowed by ACL',
    });
  });

  test('argument records reach the dispatcher as JSON text or as a binary body', async () => {
    const nullArgs = await shell.invoke('app_set_busy', null);
    assert.equal(nullArgs.ok, false);
    assert.equal((nullArgs.value as { code: string }).code, 'INVALID_INPUT');
    assert.deepEqual(await shell.invoke('app_set_busy', [false]), { ok: true, value: null });
    const binary = await shell.page.evaluate(async () => {
      const bridge = (globalThis as Record<symbol, { invoke(n: string, a: unknown): Promise<unknown> }>)[
        Symbol.for('morvat.bridge')
      ]!;
      try {
        return { ok: true, value: await bridge.invoke('app_set_busy', new Uint8Array([123, 125])) };
      } catch (e) {
        return { ok: false, value: e };
      }
    });
    assert.deepEqual(binary, {
      ok: false,
      value: { code: 'INVALID_INPUT', message: 'arguments must be a JSON object' },
    });
  });

  test('a navigation to another origin stays on the page and logs the scheme only', async () => {
    await shell.page.evaluate(() => {
      location.href = 'https://example.com/some/path?secret=1';
    });
    await waitFor(() => shell.log().includes('"blocked navigation of the main window to https"'), 'the log line');
    assert.equal(shell.page.url(), APP_URL);
    assert.ok(!shell.log().includes('example.com'), 'only the scheme is logged');
    assert.equal((await shell.invoke('app_state')).ok, true);
    // Within the app origin every path passes.
    await Promise.all([shell.page.waitForNavigation(), shell.page.evaluate(() => (location.href = '/index.html?x=1#y'))]);
    assert.equal(shell.page.url(), 'morvat://localhost/index.html?x=1#y');
  });

  test('the hidden print window is made at start, with no print job yet', async () => {
    const printTargets = () => shell.browser.targets().filter((t) => t.url() === 'morvat://localhost/print.html');
    await waitFor(() => printTargets().length > 0, 'the print page among the DevTools targets');
    await waitFor(() => shell.log().includes('"print window created (hidden)"'), 'the log line');
    assert.equal(printTargets().length, 1);
    assert.equal(shell.log().match(/print window created \(hidden\)/g)?.length, 1);
    // No device store here, so no print job can have asked for it.
    assert.equal(((await shell.invoke('app_state')).value as { database: { status: string } }).database.status, 'none');
  });

  test('window.open opens nothing', async () => {
    const before = (await shell.browser.targets()).length;
    // Each in a gesture of its own: a popup takes the gesture it was opened with.
    await shell.page.evaluate(() => {
      const a = document.createElement('a');
      a.href = '/print.html';
      a.target = '_blank';
      document.body.appendChild(a);
      a.click();
    });
    const asked = await shell.page.evaluate(() => {
      const popup = window.open('morvat://localhost/index.html', '_blank');
      (globalThis as Record<string, unknown>).__popup = popup;
      return popup !== null;
    });
    assert.ok(asked, 'the engine hands the window.open to the shell');
    // The shell turns the requests down in the order the page made them; the handle of the last
    // one closes once it has been turned down.
    await shell.page.waitForFunction(() => ((globalThis as Record<string, unknown>).__popup as Window).closed);
    assert.equal((await shell.browser.targets()).length, before);
  });

  test('the embedded assets answer with their types and the page carries the policy', async () => {
    const result = await shell.page.evaluate(async () => {
      const get = (path: string) =>
        new Promise<{ status: number; type: string | null; body: string }>((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', path);
          xhr.onloadend = () => resolve({ status: xhr.status, type: xhr.getResponseHeader('content-type'), body: xhr.responseText });
          xhr.send();
        });
      const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content');
      // A menu photo is embedded with the pages and decodes as the 384-pixel WebP it is.
      const photo = new Image();
      photo.src = '/menu-library/halloumi-wrap.webp';
      const decoded = await photo.decode().then(() => photo.naturalWidth, () => 0);
      return {
        meta,
        root: await get('/'),
        route: await get('/some/client/route'),
        channel: await get('/qwebchannel.js'),
        photo: { ...(await get('/menu-library/halloumi-wrap.webp')), body: '', width: decoded },
      };
    });
    assert.match(result.meta ?? '', /^default-src 'self'; .*; script-src 'self'$/);
    assert.equal(result.root.type, 'text/html');
    assert.equal(result.route.type, 'text/html');
    assert.equal(result.route.body, result.root.body);
    assert.equal(result.channel.type, 'text/javascript');
    assert.deepEqual(result.photo, { status: 200, type: 'image/webp', body: '', width: 384 });
    assert.ok(!shell.log().includes('Content Security Policy'), 'the page loads without a policy violation');
  });

  test('a screenshot of the main window shows the page', async () => {
    const png = readFileSync(await shell.screenshot('main-window'));
    assert.deepEqual(pngSize(png), [1366, 768]);
    const painted = await shell.page.evaluate(() => performance.getEntriesByType('paint').length);
    assert.ok(painted > 0);
    assert.ok(png.length > 4000, 'more than an empty canvas');
  });
});

/** An app folder whose device is activated, so that start-up opens its store. */
function activatedAppDir(): string {
  const appDir = join(tempRoot(), 'app');
  writeActivation(appDir);
  return appDir;
}

/** The program on an activated app folder, once the POS has mounted: the POS clears the busy
 * flag as it mounts, so a test that sets it must come after. The mount is generous (a loaded
 * machine starts the web engine slowly); a program whose POS never mounts is stopped, not left
 * running to hold up the suite. */
async function startActivated(appDir: string): Promise<Shell> {
  const shell = await startShell({ appDir });
  try {
    await shell.page.waitForSelector('.pos', { timeout: 90000 });
  } catch (error) {
    await shell.stop();
    throw error;
  }
  return shell;
}

function storeFiles(appDir: string) {
  const db = storePath(appDir);
  return { db: existsSync(db), wal: existsSync(`${db}-wal`) };
}

describe('closing and busy', () => {
  test('closing while busy emits one close-blocked per attempt; after busy is cleared it exits 0 with the store closed', async () => {
    const appDir = activatedAppDir();
    const shell = await startActivated(appDir);
    try {
      const state = (await shell.invoke('app_state')).value as { database: { status: string } };
      assert.equal(state.database.status, 'ok');
      assert.deepEqual(storeFiles(appDir), { db: true, wal: true });
      await countEvents(shell.page, 'close-blocked');
      assert.equal((await shell.invoke('app_set_busy', { busy: true })).ok, true);
      shell.requestClose();
      await waitFor(async () => (await eventCount(shell.page, 'close-blocked')) === 1, 'close-blocked');
      shell.requestClose();
      await waitFor(async () => (await eventCount(shell.page, 'close-blocked')) === 2, 'a second close-blocked');
      // A command's answer comes after every event the main thread sent before it: a third
      // close-blocked of the same attempt would be counted by now.
      assert.equal((await shell.invoke('app_state')).ok, true);
      assert.equal(await eventCount(shell.page, 'close-blocked'), 2);
      assert.equal(shell.proc.exitCode, null);
      assert.equal((await shell.invoke('app_set_busy', { busy: false })).ok, true);
      shell.requestClose();
      assert.equal(await exitWithin(shell), 0);
      assert.deepEqual(storeFiles(appDir), { db: true, wal: false }, 'the store was closed');
      const kept = JSON.parse(readFileSync(join(shell.appDir, '.window-state.json'), 'utf8'));
      assert.equal(typeof kept.main.width, 'number');
    } finally {
      await shell.stop();
      rmSync(dirname(appDir), { recursive: true, force: true });
    }
  });

  test('app_exit is refused while busy and otherwise ends the program with the store closed', async () => {
    const appDir = activatedAppDir();
    const shell = await startActivated(appDir);
    try {
      assert.equal((await shell.invoke('app_set_busy', { busy: true })).ok, true);
      assert.deepEqual(await shell.invoke('app_exit'), {
        ok: false,
        value: { code: 'BUSY', message: 'orders or payments are still being sent' },
      });
      assert.equal((await shell.invoke('app_set_busy', { busy: false })).ok, true);
      void shell.invoke('app_exit').catch(() => undefined);
      assert.equal(await exitWithin(shell), 0);
      assert.deepEqual(storeFiles(appDir), { db: true, wal: false });
    } finally {
      await shell.stop();
      rmSync(dirname(appDir), { recursive: true, force: true });
    }
  });

  test('moving within the page (fragment, history) or a refused navigation keeps busy', async () => {
    const shell = await startShell();
    try {
      await countEvents(shell.page, 'close-blocked');
      assert.equal((await shell.invoke('app_set_busy', { busy: true })).ok, true);
      // Only the query and fragment may change this way on the app origin (a local scheme):
      // the shell's screens route in memory. A navigation elsewhere is refused: the page stays.
      await shell.page.evaluate(() => {
        location.hash = '#orders';
        history.pushState({}, '', '?table=7#tables');
        location.href = 'https://example.com/';
      });
      await waitFor(() => shell.log().includes('"blocked navigation of the main window to https"'), 'the refused navigation');
      shell.requestClose();
      await waitFor(async () => (await eventCount(shell.page, 'close-blocked')) === 1, 'close-blocked');
      assert.equal(shell.proc.exitCode, null);
    } finally {
      await shell.stop();
    }
  });

  test('a reload or a crashed renderer clears busy, so the window can close', async () => {
    const shell = await startShell();
    try {
      assert.equal((await shell.invoke('app_set_busy', { busy: true })).ok, true);
      await shell.page.reload();
      await shell.page.waitForFunction(() => (globalThis as Record<symbol, unknown>)[Symbol.for('morvat.bridge')] !== undefined);
      assert.equal((await shell.invoke('app_set_busy', { busy: true })).ok, true);
      const client = await shell.page.target().createCDPSession();
      void client.send('Page.crash').catch(() => undefined);  // never answered: the renderer is gone
      // The renderer's end reaches the shell when it reaches it: a close asked before that is
      // still blocked by busy, so ask again until one goes through.
      let exit: number | null | 'still running' = 'still running';
      for (const deadline = Date.now() + 30000; exit === 'still running' && Date.now() < deadline; ) {
        shell.requestClose();
        exit = await exitWithin(shell, 1000);
      }
      assert.equal(exit, 0);
    } finally {
      await shell.stop();
    }
  });
});

describe('window state', () => {
  test('the kept size and place come back; a place no screen shows opens as configured', async () => {
    const cases = [
      { kept: { x: 40, y: 30, width: 1100, height: 720, maximized: false }, size: [1100, 720] },
      { kept: { x: 5000, y: 30, width: 1100, height: 720, maximized: false }, size: [1366, 768] },
    ];
    for (const c of cases) {
      const appDir = join(tempRoot(), 'app');
      mkdirSync(appDir, { recursive: true });
      writeFileSync(join(appDir, '.window-state.json'), JSON.stringify({ main: c.kept }));
      const shell = await startShell({ appDir });
      try {
        await waitFor(
          async () => JSON.stringify(await shell.page.evaluate(() => [innerWidth, innerHeight])) === JSON.stringify(c.size),
          `a ${c.size.join('x')} page for ${JSON.stringify(c.kept)}`,
        );
        shell.requestClose();
        assert.equal(await exitWithin(shell), 0);
        const kept = JSON.parse(readFileSync(join(appDir, '.window-state.json'), 'utf8')).main;
        assert.deepEqual([kept.width, kept.height], c.size);
      } finally {
        await shell.stop();
        rmSync(dirname(appDir), { recursive: true, force: true });
      }
    }
  });
});

describe('kiosk', () => {
  test('kiosk at start-up and through settings_set is applied to the main window', async () => {
    const appDir = join(tempRoot(), 'app');
    mkdirSync(appDir, { recursive: true });
    writeFileSync(join(appDir, 'settings.json'), '{"kiosk": true}');
    const shell = await startShell({ appDir });
    try {
      const settings = { printer: null, paper: '80', drawer_pulse: false, autostart: false, kiosk: false, language: 'ar' };
      assert.deepEqual(await shell.invoke('settings_set', { settings }), { ok: true, value: settings });
      const kiosk = { ...settings, kiosk: true };
      assert.deepEqual(await shell.invoke('settings_set', { settings: kiosk }), { ok: true, value: kiosk });
      assert.ok(!shell.log().includes('kiosk mode could not be applied'), shell.log());
    } finally {
      await shell.stop();
      rmSync(dirname(appDir), { recursive: true, force: true });
    }
  });
});

describe('start-up', () => {
  test('a second start exits 0 and leaves the first one running', async () => {
    const shell = await startShell();
    try {
      const second = spawn(PROGRAM, ['--autostart'], {
        env: shellEnv(shell.appDir, await freePort()),
        stdio: 'ignore',
      });
      const code = await new Promise<number | null>((r) => second.once('exit', r));
      assert.equal(code, 0);
      assert.equal(shell.proc.exitCode, null);
      assert.equal((await shell.invoke('app_state')).ok, true);
    } finally {
      await shell.stop();
    }
  });

  test('a built-in http origin is a configuration error: one line, status 1', async () => {
    const root = tempRoot();
    const child = spawn(PROGRAM, [], {
      env: shellEnv(join(root, 'app'), await freePort(), { MORVAT_API_ORIGIN: 'http://api.example.com' }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    child.stderr?.on('data', (c: Buffer) => (err += c.toString()));
    const code = await new Promise<number | null>((r) => child.once('exit', r));
    assert.equal(code, 1);
    assert.equal(
      err,
      'Morvat POS configuration error: API_ORIGIN_REJECTED: API origin rejected: plain http is only allowed for a local development server\n',
    );
    assert.equal(existsSync(join(root, 'app')), false, 'nothing is created before the checks pass');
    rmSync(root, { recursive: true, force: true });
  });

  test('a print window that cannot be made fails the setup step with status 101', async () => {
    const root = tempRoot();
    const appDir = join(root, 'app');
    const child = spawn(PROGRAM, [], {
      env: shellEnv(appDir, await freePort(), { MORVAT_TEST_PRINT_WINDOW_ERROR: 'no window for the print page' }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    child.stderr?.on('data', (c: Buffer) => (err += c.toString()));
    const code = await new Promise<number | null>((r) => child.once('exit', r));
    assert.equal(code, 101, err);
    assert.match(err, /^Morvat POS setup failed: no window for the print page$/m);
    const log = readFileSync(join(appDir, 'logs', 'morvat-pos.log'), 'utf8');
    assert.match(log, /started; database: /, 'it failed in the setup step, after the shell was composed');
    assert.doesNotMatch(log, /print window created/);
    rmSync(root, { recursive: true, force: true });
  });

  test('an app folder that cannot be made fails the setup step with status 101', async () => {
    const root = tempRoot();
    writeFileSync(join(root, 'blocker'), 'a file where the app folder should go');
    const appDir = join(root, 'blocker', 'app');
    const child = spawn(PROGRAM, [], {
      env: shellEnv(appDir, await freePort(), {}, root),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    child.stderr?.on('data', (c: Buffer) => (err += c.toString()));
    const code = await new Promise<number | null>((r) => child.once('exit', r));
    assert.equal(code, 101);
    assert.match(err, new RegExp(`setup failed: IO_ERROR: ${appDir}: `));
    rmSync(root, { recursive: true, force: true });
  });
});
