// The shell's native screens in the real program: which screen each kind of app folder boots to,
// the device menu, the language switch, and how every screen looks at the two window sizes a till
// has (screenshots land in build/e2e-screens/, named shell-{screen}-{size}).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { CDPSession, KeyInput, Page } from 'puppeteer-core';
import { startShell, storePath, tempRoot, TEST_DEVICE_ID, waitFor, writeActivation, type Shell } from './harness.ts';
import { dialogsInPlace } from './screen-ui.ts';

// The texts the screens must show, as the cashier reads them.
const TEXT = {
  ar: {
    setupTitle: 'جهّز الكاشير على الجهاز ده',
    recoveryTitle: 'مش قادرين نفتح بيانات الجهاز',
    dbCorrupt: 'ملف البيانات فيه مشكلة.',
    recoveryBody:
      'البيع موقوف لحد ما المشكلة تتحل عشان مفيش حاجة تضيع. البيانات محفوظة على الجهاز ومش هتتمسح. صدّر تقرير الحالة وابعته للدعم.',
    menuTitle: 'Morvat على الجهاز ده',
    menuSettings: 'الإعدادات',
    menuDiagnostics: 'حالة الجهاز',
    exportReport: 'صدّر تقرير الحالة',
    exportedTo: 'اتحفظ التقرير في:',
  },
  en: {
    setupTitle: 'Set up the POS on this device',
    menuTitle: 'Morvat on this device',
    menuSettings: 'Settings',
    menuDiagnostics: 'Device status',
    exportReport: 'Export device report',
    exportedTo: 'Report saved to:',
    saved: 'Saved',
    genericError: 'Something went wrong in the app. Try again; if it keeps happening, export a device report.',
  },
} as const;

const SIZES = [
  { width: 1366, height: 768 },
  { width: 1024, height: 700 },
] as const;

/** What a screen looks like to a reader: its direction, its fonts and anything cut off. */
interface Look {
  pageDir: string;
  dir: string;
  lang: string | null;
  viewport: [number, number];
  fonts: { family: string; weight: string; status: string }[];
  rootFont: string;
  /** The backdrop colour behind an open modal dialog, when the screen is one. */
  backdrop: string | null;
  /** A point of the screen's bare surface (inside its border, beside its content) and its colour. */
  surface: { x: number; y: number; color: string };
  clipped: string[];
}

/**
 * Reads the look of the screen whose root matches `rootSelector` once its entry animations have
 * run: its computed direction and language, the web fonts the page holds, and every element that is
 * cut off: content wider than a box that hides or scrolls it (nobody scrolls a till sideways), taller
 * than a box that hides it, the page scrolling sideways, or anything reaching past the window's sides.
 */
function look(page: Page, rootSelector: string): Promise<Look> {
  return page.evaluate(async (selector: string) => {
    await document.fonts.ready;
    const finite = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime ?? Infinity));
    await Promise.all(finite.map((a) => a.finished.catch(() => undefined)));
    const root = document.querySelector(selector);
    if (!root) throw new Error(`no ${selector} on screen`);
    const name = (el: Element) =>
      `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${typeof el.className === 'string' && el.className ? `.${el.className.trim().split(/\s+/).join('.')}` : ''} "${(el.textContent ?? '').trim().slice(0, 40)}"`;
    const clipped: string[] = [];
    const scroller = document.scrollingElement!;
    if (scroller.scrollWidth > scroller.clientWidth) clipped.push(`the page scrolls sideways (${scroller.scrollWidth} > ${scroller.clientWidth})`);
    for (const el of Array.from(document.body.querySelectorAll('*'))) {
      if (el.closest('#boot-splash, svg')) continue;
      const rect = el.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden') continue;
      if (style.overflowX !== 'visible' && el.scrollWidth > el.clientWidth + 1) clipped.push(`${name(el)}: ${el.scrollWidth} > ${el.clientWidth} wide`);
      if (['hidden', 'clip'].includes(style.overflowY) && el.scrollHeight > el.clientHeight + 1)
        clipped.push(`${name(el)}: ${el.scrollHeight} > ${el.clientHeight} high`);
      if (rect.left < -1 || rect.right > innerWidth + 1) clipped.push(`${name(el)}: ${Math.round(rect.left)}..${Math.round(rect.right)} of ${innerWidth}`);
    }
    const fonts: { family: string; weight: string; status: string }[] = [];
    document.fonts.forEach((face) => fonts.push({ family: face.family.replace(/["']/g, ''), weight: face.weight, status: face.status }));
    return {
      pageDir: document.documentElement.dir,
      dir: getComputedStyle(root).direction,
      lang: root.getAttribute('lang'),
      viewport: [innerWidth, innerHeight] as [number, number],
      fonts,
      rootFont: getComputedStyle(root).fontFamily,
      backdrop: root.tagName === 'DIALOG' ? getComputedStyle(root, '::backdrop').backgroundColor : null,
      surface: (() => {
        // The sheet of a native screen, or the dialog itself: 6 px in from its start side, half-way down.
        const box = root.tagName === 'DIALOG' ? root : (root.querySelector('.sheet') ?? root);
        const r = box.getBoundingClientRect();
        const x = getComputedStyle(box).direction === 'rtl' ? r.right - 6 : r.left + 6;
        return { x: Math.round(x), y: Math.round(r.top + r.height / 2), color: getComputedStyle(box).backgroundColor };
      })(),
      clipped,
    };
  }, rootSelector);
}

/** Asserts the look of one screen in `language`. */
function assertLook(seen: Look, language: 'ar' | 'en', where: string) {
  assert.equal(seen.pageDir, 'rtl', `${where}: the page itself stays right to left`);
  assert.deepEqual([seen.dir, seen.lang], language === 'ar' ? ['rtl', 'ar-EG'] : ['ltr', 'en'], where);
  assert.match(seen.rootFont, /^"?Rivu Diveda"?,/, `${where}: the screen asks for the app's font`);
  // Both weights are drawn on every native screen (the title bold, the text regular).
  for (const weight of ['400', '700']) {
    const face = seen.fonts.find((f) => f.family === 'Rivu Diveda' && f.weight === weight);
    assert.equal(face?.status, 'loaded', `${where}: the ${weight} face is loaded (${JSON.stringify(seen.fonts)})`);
  }
  if (seen.backdrop !== null) assert.notEqual(seen.backdrop, 'rgba(0, 0, 0, 0)', `${where}: the screen behind a modal is dimmed`);
  assert.deepEqual(seen.clipped, [], `${where}: nothing is cut off`);
}

const emulators = new WeakMap<Page, CDPSession>();

/** Emulates a window of `size`, or drops the emulation for the real window's size. */
async function setSize(page: Page, size: { width: number; height: number } | null) {
  // An override belongs to the session that set it, so one session sets and clears it.
  let client = emulators.get(page);
  if (!client) emulators.set(page, (client = await page.target().createCDPSession()));
  if (size) await client.send('Emulation.setDeviceMetricsOverride', { ...size, deviceScaleFactor: 1, mobile: false });
  else await client.send('Emulation.clearDeviceMetricsOverride');
  // Two frames, so the layout and the paint follow the new size.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** The colour the window shows at one point, read back from a one-pixel screenshot. */
async function paintedAt(page: Page, x: number, y: number): Promise<string> {
  const data = (await page.screenshot({ clip: { x, y, width: 1, height: 1 }, encoding: 'base64' })) as string;
  return page.evaluate(async (png: string) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
    return `rgb(${r}, ${g}, ${b})`;
  }, data);
}

const channels = (color: string) => (color.match(/\d+/g) ?? []).slice(0, 3).map(Number);

function pngSize(png: Buffer): [number, number] {
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

/**
 * Looks at the screen at both sizes and keeps a screenshot of each. The window is 1366 x 768; the
 * smaller till screen is emulated on the same page, so one program start serves both.
 */
async function checkScreen(shell: Shell, name: string, rootSelector: string, language: 'ar' | 'en') {
  for (const size of SIZES) {
    const emulate = size.width !== 1366 || size.height !== 768;
    if (emulate) await setSize(shell.page, size);
    try {
      const where = `${name} at ${size.width}x${size.height}`;
      // A dialog just opened is still rising: what is painted would not be what is styled yet.
      await dialogsInPlace(shell.page);
      const seen = await look(shell.page, rootSelector);
      assert.deepEqual(seen.viewport, [size.width, size.height], where);
      const png = readFileSync(await shell.screenshot(`shell-${name}-${size.width}x${size.height}`));
      assert.deepEqual(pngSize(png), [size.width, size.height], where);
      assertLook(seen, language, where);
      // What is painted is what is styled: a surface drawn half transparent or under a scrim shows
      // another colour than its own.
      const painted = await paintedAt(shell.page, seen.surface.x, seen.surface.y);
      const off = Math.max(...channels(painted).map((c, i) => Math.abs(c - channels(seen.surface.color)[i]!)));
      assert.ok(off <= 3, `${where}: the surface is painted ${painted}, styled ${seen.surface.color}`);
    } finally {
      if (emulate) await setSize(shell.page, null);
    }
  }
}

const text = (page: Page, selector: string) =>
  page.evaluate((s: string) => document.querySelector(s)?.textContent?.trim() ?? null, selector);

/** Clicks the first element matching `selector` whose text is `label`. */
async function clickText(page: Page, selector: string, label: string) {
  const clicked = await page.evaluate(
    (s: string, l: string) => {
      const el = Array.from(document.querySelectorAll<HTMLElement>(s)).find((e) => e.textContent?.trim() === l);
      el?.click();
      return el !== undefined;
    },
    selector,
    label,
  );
  assert.ok(clicked, `no ${selector} "${label}" on screen`);
}

const menuTitle = (page: Page) => text(page, 'dialog[open] .modal-head h2');

/**
 * Presses `key` and waits two painted frames: the page has handled the key when the press returns,
 * and whatever that handling renders is on screen by then.
 */
async function pressAndPaint(page: Page, key: KeyInput) {
  await page.keyboard.press(key);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
const splashGone = (page: Page) => page.evaluate(() => document.getElementById('boot-splash') === null);

function readSettings(appDir: string): Record<string, unknown> {
  return JSON.parse(readFileSync(join(appDir, 'settings.json'), 'utf8'));
}

/** Shown files go to a list beside the app folder instead of a file manager (test builds). */
const openLog = (appDir: string) => ({ MORVAT_OPEN_LOG: join(dirname(appDir), 'opened') });

/**
 * Presses the export button inside `root` and waits for its success notice; answers the path the
 * notice shows, after checking that it reads left to right, names a whole report in the app
 * folder's diagnostics folder (its bytes are its own value in the pretty layout) and was handed to
 * the file manager.
 */
async function exportReport(shell: Shell, root: string, label: string, exportedTo: string): Promise<{ path: string; report: Record<string, unknown> }> {
  const notice = `${root} .notice.success`;
  const before = await text(shell.page, notice);
  await clickText(shell.page, `${root} button`, label);
  await waitFor(async () => {
    const now = await text(shell.page, notice);
    return now !== null && now !== before;
  }, 'the export notice');
  const path = (await text(shell.page, `${notice} bdi`))!;
  assert.equal(await text(shell.page, notice), `${exportedTo} ${path}`);
  assert.equal(await shell.page.$eval(`${notice} bdi`, (b) => getComputedStyle(b).direction), 'ltr');
  // Its first character stands at the left edge of the whole path, even inside an Arabic sentence.
  const firstAtLeft = await shell.page.$eval(`${notice} bdi`, (b) => {
    const first = document.createRange();
    first.setStart(b.firstChild!, 0);
    first.setEnd(b.firstChild!, 1);
    return Math.abs(first.getBoundingClientRect().left - b.getBoundingClientRect().left) < 1;
  });
  assert.ok(firstAtLeft, 'the path reads left to right from its first line');
  assert.equal(dirname(path), join(shell.appDir, 'diagnostics'));
  assert.match(path, /\/morvat-diagnostics-\d+\.json$/);
  const raw = readFileSync(path, 'utf8');
  const report = JSON.parse(raw) as Record<string, unknown>;
  assert.equal(raw, JSON.stringify(report, null, 2), 'the file is its own value in the pretty layout');
  assert.ok(readFileSync(openLog(shell.appDir).MORVAT_OPEN_LOG, 'utf8').split('\n').includes(path), 'the file is shown');
  return { path, report };
}

/** Opens the device status view of the open menu and waits until its two checks have answered. */
async function openDeviceStatus(page: Page, label: string) {
  await clickText(page, 'dialog[open] button', label);
  await waitFor(async () => (await menuTitle(page)) === label, 'the device status view');
  // Sync and printer start neutral; both carry a tone once store_outbox_list and printers_list answer.
  await waitFor(
    () =>
      page.evaluate(() => {
        const pills = Array.from(document.querySelectorAll('dialog[open] .native-checks .status-pill'));
        return pills.length === 6 && [1, 2].every((i) => pills[i]!.className.includes('is-'));
      }),
    'the checks to load',
  );
}

describe('an unactivated terminal', () => {
  let shell: Shell;
  before(async () => {
    shell = await startShell();
  });
  after(async () => {
    await shell?.stop();
  });

  test('boots through the splash straight to the setup route', async () => {
    // Trace the start from the page's first line: what the root holds whenever the splash changes.
    await shell.page.evaluateOnNewDocument(() => {
      const trace: { splash: string; root: string }[] = ((globalThis as Record<string, unknown>).__bootTrace = []);
      let last = '';
      const note = () => {
        const splash = document.getElementById('boot-splash');
        const root = document.getElementById('root');
        const entry = {
          splash: splash ? (splash.dataset.state ?? 'shown') : 'gone',
          root: root?.querySelector('h1')?.textContent ?? root?.firstElementChild?.className ?? '',
        };
        const key = JSON.stringify(entry);
        if (key !== last) trace.push(entry);
        last = key;
      };
      new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await shell.page.reload();
    await waitFor(() => splashGone(shell.page), 'the splash to go');
    assert.equal(await text(shell.page, '#native-title'), TEXT.ar.setupTitle);
    const trace = (await shell.page.evaluate(() => (globalThis as Record<string, unknown>).__bootTrace)) as {
      splash: string;
      root: string;
    }[];
    // The splash covers the window from the first frame until the setup screen is on; the cashier
    // never sees an empty page or the loading view.
    const shownFrom = trace.findIndex((e) => e.splash === 'shown');
    assert.ok(shownFrom >= 0 && trace.slice(0, shownFrom).every((e) => e.splash === 'gone' && e.root === ''), JSON.stringify(trace));
    const released = trace.findIndex((e, i) => i > shownFrom && e.splash !== 'shown');
    assert.ok(released > shownFrom, JSON.stringify(trace));
    for (const entry of trace.slice(released)) assert.equal(entry.root, TEXT.ar.setupTitle, JSON.stringify(trace));
    assert.deepEqual([...new Set(trace.slice(released).map((e) => e.splash))], ['done', 'gone']);
  });

  test('the setup screen in Arabic', async () => {
    await checkScreen(shell, 'setup-ar', '.native-screen', 'ar');
  });

  test('the language toggle switches the setup screen to English and keeps it in settings.json', async () => {
    await clickText(shell.page, '.shell-bar button', 'English');
    await waitFor(async () => (await text(shell.page, '#native-title')) === TEXT.en.setupTitle, 'the English setup screen');
    assert.equal(readSettings(shell.appDir).language, 'en');
    // The toggle now offers Arabic, in its own words.
    assert.equal(await text(shell.page, '.shell-bar button[lang="ar-EG"]'), 'العربي');
    await checkScreen(shell, 'setup-en', '.native-screen', 'en');
    // F10 opens nothing before the device is activated.
    await pressAndPaint(shell.page, 'F10');
    assert.equal(await menuTitle(shell.page), null);
  });
});

describe('a terminal whose store is damaged', () => {
  let shell: Shell;
  let appDir: string;
  const garbage = randomBytes(64 * 1024);
  before(async () => {
    appDir = join(tempRoot(), 'app');
    writeActivation(appDir);
    mkdirSync(dirname(storePath(appDir)), { recursive: true });
    writeFileSync(storePath(appDir), garbage);
    shell = await startShell({ appDir, env: openLog(appDir) });
  });
  after(async () => {
    await shell?.stop();
    rmSync(dirname(appDir), { recursive: true, force: true });
  });

  test('boots to the recovery screen, which offers no way into selling', async () => {
    await waitFor(async () => (await text(shell.page, '#native-title')) === TEXT.ar.recoveryTitle, 'the recovery screen');
    await waitFor(() => splashGone(shell.page), 'the splash to go');
    const state = (await shell.invoke('app_state')).value as { database: { status: string }; activation: unknown };
    assert.equal(state.database.status, 'corrupt');
    assert.notEqual(state.activation, null);
    assert.equal(await text(shell.page, '.native-screen [role="alert"]'), `${TEXT.ar.dbCorrupt} ${TEXT.ar.recoveryBody}`);
    const buttons = await shell.page.$$eval('.native-screen button', (all) => all.map((b) => b.textContent?.trim()));
    assert.deepEqual(buttons, ['صدّر تقرير الحالة']);
    await pressAndPaint(shell.page, 'F10');
    assert.equal(await menuTitle(shell.page), null, 'no device menu over the recovery screen');
    await checkScreen(shell, 'recovery-ar', '.native-screen', 'ar');
    assert.ok(readFileSync(storePath(appDir)).equals(garbage), 'the damaged file is left as it was');
  });

  test('exports the device report, the only way out, and says where it went', async () => {
    const { report } = await exportReport(shell, '.native-screen', TEXT.ar.exportReport, TEXT.ar.exportedTo);
    assert.equal((report.database as { status: string }).status, 'corrupt');
    assert.deepEqual(report.store, { error: 'NOT_ACTIVATED' });
    assert.equal(typeof (report.versions as { webview: unknown }).webview, 'string', 'the web engine lends its version');
    assert.equal((report.activation as { device_id: string }).device_id, TEST_DEVICE_ID);
    await checkScreen(shell, 'recovery-exported-ar', '.native-screen', 'ar');
    assert.ok(readFileSync(storePath(appDir)).equals(garbage), 'the damaged file is still as it was');
  });
});

describe('an activated terminal', () => {
  let shell: Shell;
  let appDir: string;
  before(async () => {
    appDir = join(tempRoot(), 'app');
    writeActivation(appDir);
    shell = await startShell({ appDir, env: openLog(appDir) });
    await waitFor(() => splashGone(shell.page), 'the splash to go');
  });
  after(async () => {
    await shell?.stop();
    rmSync(dirname(appDir), { recursive: true, force: true });
  });

  test('F10 opens the device menu over the POS and closes it again', async () => {
    const state = (await shell.invoke('app_state')).value as { database: { status: string } };
    assert.equal(state.database.status, 'ok');
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.ar.menuTitle, 'the device menu');
    await checkScreen(shell, 'menu-ar', 'dialog[open]', 'ar');
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === null, 'the menu to close');
    assert.ok(await shell.page.$('.pos, .lock-screen, main#main'), 'the POS is still there');
  });

  test('the device status view shows the checks and exports the report, in Arabic', async () => {
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.ar.menuTitle, 'the device menu');
    await openDeviceStatus(shell.page, TEXT.ar.menuDiagnostics);
    const { report } = await exportReport(shell, 'dialog[open]', TEXT.ar.exportReport, TEXT.ar.exportedTo);
    assert.equal((report.database as { status: string }).status, 'ok');
    assert.equal((report.store as { integrity: { ok: boolean } }).integrity.ok, true);
    await checkScreen(shell, 'diagnostics-ar', 'dialog[open]', 'ar');
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === null, 'the menu to close');
  });

  test('choosing English in the settings redraws the open menu and survives a restart', async () => {
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.ar.menuTitle, 'the device menu');
    await clickText(shell.page, 'dialog[open] button', TEXT.ar.menuSettings);
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.ar.menuSettings, 'the settings view');
    // The printer list is asked for once the panel shows; let its answer land before the pictures.
    await waitFor(
      () =>
        shell.page.evaluate(
          () => !!document.querySelector('dialog[open] select:enabled, dialog[open] .notice.error'),
        ),
      'the printer list',
    );
    await checkScreen(shell, 'settings-ar', 'dialog[open]', 'ar');

    await shell.page.click('dialog[open] input[name="native-language"][value="en"]');
    await clickText(shell.page, 'dialog[open] button[type="submit"]', 'احفظ');
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.en.menuSettings, 'the menu in English');
    // "Saved", unless the printer list, fetched again in the new language, failed after it (a
    // machine without a print scheduler); either way the status line speaks English. That fetch
    // starts after the English menu shows, so its failure may land later still.
    const printers = await shell.invoke('printers_list');
    const status = printers.ok ? TEXT.en.saved : TEXT.en.genericError;
    await waitFor(async () => (await text(shell.page, 'dialog[open] .notice')) === status, `the status line "${status}"`);
    assert.equal(readSettings(appDir).language, 'en');
    await checkScreen(shell, 'settings-en', 'dialog[open]', 'en');
    // The POS itself stays Arabic whatever the device screens speak.
    assert.equal(await shell.page.$eval('#root main', (m) => getComputedStyle(m).direction), 'rtl');

    await shell.stop();
    shell = await startShell({ appDir, env: openLog(appDir) });
    await waitFor(() => splashGone(shell.page), 'the splash to go');
    await shell.page.keyboard.press('F10');
    await waitFor(async () => (await menuTitle(shell.page)) === TEXT.en.menuTitle, 'the English menu after a restart');
    await checkScreen(shell, 'menu-en', 'dialog[open]', 'en');
  });

  test('the device status view in English', async () => {
    await openDeviceStatus(shell.page, TEXT.en.menuDiagnostics);
    await exportReport(shell, 'dialog[open]', TEXT.en.exportReport, TEXT.en.exportedTo);
    await checkScreen(shell, 'diagnostics-en', 'dialog[open]', 'en');
  });
});
