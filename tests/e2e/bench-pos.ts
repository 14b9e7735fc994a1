// Benchmark of the cashier screen in the real program (not a test), offscreen, against the
// development back end in this process with a menu of 300 products: tap -> cart line painted,
// keystroke -> grid painted, start -> workspace usable, confirm offline -> the sale queued on
// screen, and the memory of the process tree after 50 and after 300 sales (a long shift: what a
// sale leaves behind). Prints figures and their ratios to the targets.
// The taps are measured twice: tap -> cart line painted (a click from the page), and the main
// thread's work in the window after a real tap (bench-taps.ts). With MORVAT_BENCH_BEFORE, an
// older build and this one are compared instead, in turns (compareBuilds): the taps, and what a
// dialog costs.
// Usage: scripts/bench-pos.sh [--cores LIST] [--load N] [taps]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import type { CDPSession, Page } from 'puppeteer-core';
import { createDevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { percentile, processMemoryKb, processRoles, processTree } from './bench-figures.ts';
import { TAP_WINDOW_MS, tapWork } from './bench-taps.ts';
import { PROGRAM, ROOT, sleep, startShell, tempRoot, type Shell } from './harness.ts';
import { clickButton, completeSetup, waitForText } from './screen-ui.ts';

const TARGET_TAP_P99_MS = 50;
const TARGET_KEY_P99_MS = 50;
const TARGET_START_MS = 1500;
const TARGET_CONFIRM_MS = 150;
const TARGET_PSS_MB = 300;
const TARGET_SHIFT_GROWTH_MB = 20;
const SALES = 50;
const SHIFT_SALES = 300;
const STARTS = 5;

const taps = Number(process.argv[2] ?? 100);
const certs = join(ROOT, '.devserver');
execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
const dev = createDevServer();
const back = new TlsTestServer(dev, certs);
await back.listen(0);
await back.hook('/__test/menu', { products: 300 });
const seed = dev.state.seed as { owner: { email: string; password: string } };
const env = { MORVAT_API_ORIGIN: back.origin, MORVAT_TEST_CA_FILE: join(certs, 'ca.pem') };
const root = tempRoot();
const appDir = join(root, 'app');

async function setUp(page: Page) {
  await completeSetup(page, seed.owner, 'bench');
  await waitForText(page, 'دخول الكاشير', 30000);
  await page.keyboard.type('1234');
  await clickButton(page, 'ادخل');
  await (await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 30000 }))?.dispose();
  await clickButton(page, 'التشغيل', '.rail');
  await clickButton(page, 'افتح الوردية');
  await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
  await clickButton(page, 'الكاشير', '.rail');
}

/** Names of the products one tap adds: one size, no choices. */
const oneTap = dev.state.catalog.products
  .filter((p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0)
  .map((p) => p.name);

/** In the page: each tap on another one-tap tile, timed until the frame after the cart changed. */
function measureTaps(page: Page, count: number): Promise<number[]> {
  return page.evaluate(
    async (n: number, names: string[]) => {
      const frame = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));
      const wanted = new Set(names);
      const tiles = [...document.querySelectorAll<HTMLButtonElement>('.grid button.product')].filter((b) =>
        wanted.has(b.querySelector('.product-name')?.textContent ?? ''),
      );
      if (tiles.length === 0) throw new Error('no one-tap tile on screen');
      const times: number[] = [];
      for (let i = 0; i < n; i++) {
        const list = document.querySelector('.cart')!;
        const changed = new Promise<boolean>((resolve) => {
          const observer = new MutationObserver(() => {
            observer.disconnect();
            resolve(true);
          });
          observer.observe(list, { childList: true, subtree: true, characterData: true });
          setTimeout(() => {
            observer.disconnect();
            resolve(false);
          }, 2000);
        });
        const t0 = performance.now();
        tiles[i % tiles.length]!.click();
        if (!(await changed)) throw new Error('a tap changed nothing in the cart');
        await frame();
        times.push(performance.now() - t0);
        if (i % 20 === 19) (document.querySelector('.cart-clear') as HTMLButtonElement).click();
        await new Promise((r) => setTimeout(r, 20));
      }
      return times;
    },
    count,
    oneTap,
  );
}

/** Real keystrokes into the search field, timed in the page from keydown to the frame after the grid changed. */
async function measureKeys(page: Page, rounds: number): Promise<number[]> {
  await page.evaluate(() => {
    const g = globalThis as Record<string, unknown>;
    const times: number[] = [];
    g.__keyTimes = times;
    let t0 = 0;
    let waiting = false;
    document.addEventListener('keydown', () => {
      t0 = performance.now();
      waiting = true;
    }, true);
    const grid = document.querySelector('.catalog')!;
    const search = document.querySelector('.search')!;
    new MutationObserver((records) => {
      // The search field's own value is not the grid.
      if (!waiting || records.every((r) => search.contains(r.target))) return;
      waiting = false;
      requestAnimationFrame(() => times.push(performance.now() - t0));
    }).observe(grid, { childList: true, subtree: true, characterData: true, attributes: true });
  });
  const input = await page.$('.search input');
  for (let i = 0; i < rounds; i++) {
    await input!.focus();
    for (const key of ['م', 'ن', 'ت', 'ج']) {
      await page.keyboard.type(key);
      await sleep(60);
    }
    for (let k = 0; k < 4; k++) {
      await page.keyboard.press('Backspace');
      await sleep(60);
    }
  }
  return page.evaluate(() => (globalThis as unknown as Record<string, number[]>).__keyTimes!);
}

/**
 * One offline sale: tap, confirm (timed to the queued notice, and to the frame that first shows the
 * payment sheet that opens with it), exact cash.
 */
async function offlineSale(page: Page): Promise<{ queued: number; sheet: number }> {
  const [queued, sheet] = await page.evaluate(async (names: string[]) => {
    const wanted = new Set(names);
    const tile = [...document.querySelectorAll<HTMLButtonElement>('.grid button.product')].find((b) =>
      wanted.has(b.querySelector('.product-name')?.textContent ?? ''),
    )!;
    tile.click();
    // The cart's confirm button, once the line is in (on a loaded machine, later than a fixed pause).
    const confirmButton = () =>
      [...document.querySelectorAll<HTMLButtonElement>('.cart-foot button')].find((b) => b.textContent?.includes('أكّد الطلب') && !b.disabled);
    for (let frame = 0; !confirmButton() && frame < 600; frame++) await new Promise((r) => requestAnimationFrame(r));
    const confirm = confirmButton();
    if (!confirm) throw new Error('the cart offers no confirm after a tap');
    const t0 = performance.now();
    confirm.click();
    const deadline = t0 + 10000;
    // Each taken at the frame after the one that first showed it.
    let sheetSeen = false;
    let sheet = NaN;
    for (;;) {
      const noticeShown = document.body.innerText.includes('الطلب اتحفظ من غير نت');
      if (sheetSeen && Number.isNaN(sheet)) sheet = performance.now() - t0;
      sheetSeen ||= document.querySelector('dialog[open] .payment-sheet') !== null;
      if (noticeShown) break;
      if (performance.now() > deadline) {
        const shown = [...document.querySelectorAll('[role="alert"], [role="status"], .toast, dialog[open]')]
          .map((e) => e.textContent?.trim())
          .filter(Boolean);
        throw new Error(`the offline confirm showed nothing; on screen: ${shown.join(' | ').slice(0, 600)}`);
      }
      await new Promise((r) => requestAnimationFrame(r));
    }
    await new Promise((r) => requestAnimationFrame(r));
    const queued = performance.now() - t0;
    return [queued, Number.isNaN(sheet) ? queued : sheet] as const;
  }, oneTap);
  // The handle is let go at once: a remote handle keeps its element, and with it the closed
  // dialog's whole subtree, alive in the page for the rest of the run (60 nodes a sale).
  await (await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 10000 }))?.dispose();
  await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
  await page.waitForFunction(() => !document.querySelector('dialog[open] .collect-action'), { timeout: 10000 });
  return { queued, sheet };
}

/**
 * In the page: the orders dialog opened from the rail and closed by its head's button, `count`
 * times, each timed from the tap to the end of the frame that shows the change (the task after
 * that frame's rendering).
 */
function measureDialogs(page: Page, count: number): Promise<{ open: number[]; close: number[] }> {
  return page.evaluate(async (n: number) => {
    const rendered = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const rail = [...document.querySelectorAll<HTMLButtonElement>('.rail button')].find((b) => b.textContent?.includes('الطلبات'))!;
    const open: number[] = [];
    const close: number[] = [];
    for (let i = 0; i < n; i++) {
      let t0 = performance.now();
      rail.click();
      await rendered();
      if (!document.querySelector('dialog[open] .orders-sheet')) throw new Error('the orders dialog did not open');
      open.push(performance.now() - t0);
      await new Promise((r) => setTimeout(r, 50));
      t0 = performance.now();
      (document.querySelector('dialog[open] .modal-head button') as HTMLButtonElement).click();
      await rendered();
      if (document.querySelector('dialog[open]')) throw new Error('the orders dialog did not close');
      close.push(performance.now() - t0);
      await new Promise((r) => setTimeout(r, 50));
    }
    return { open, close };
  }, count);
}

const progress = (what: string) => console.error(`[bench] ${what}`);

/** The page's own record of a start (tests/e2e/bench-start-hook.js), in ms after the spawn. */
const START_HOOK = join(ROOT, 'tests/e2e/bench-start-hook.js');
interface StartPhases {
  origin: number;
  scripts: number;
  firstCall: number;
  reads: number;
  workspace: number;
  longTasks: number;
}
async function startPhases(page: Page, spawnedAt: number): Promise<StartPhases> {
  const seen = await page.evaluate(() => {
    const start = (globalThis as { __start?: { calls: [string, number, number][]; longTasks: [number, number][]; workspace: number | null } })
      .__start;
    const nav = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
    return { origin: performance.timeOrigin, dcl: nav?.domContentLoadedEventEnd ?? NaN, start: start ?? null };
  });
  const base = seen.origin - spawnedAt;
  const workspace = seen.start?.workspace ?? NaN;
  const before = (seen.start?.calls ?? []).filter(([, t0]) => t0 < workspace);
  // The reads the workspace waited for: back-end calls answered before it showed.
  const reads = before.filter(([name, , end]) => name === 'api_request' && end < workspace).map(([, , end]) => end);
  return {
    origin: base,
    scripts: base + seen.dcl,
    firstCall: base + Math.min(...before.map(([, t0]) => t0)),
    reads: base + Math.max(...reads),
    workspace: base + workspace,
    longTasks: (seen.start?.longTasks ?? []).filter(([t0]) => t0 < workspace).reduce((sum, [, d]) => sum + d, 0),
  };
}

/**
 * Memory of the process tree once the page has collected its garbage (what it really holds).
 * The DevTools session stays attached: detaching one drops the page's network emulation, and
 * the offline sales after it would go online.
 */
const sessions = new WeakMap<Shell, CDPSession>();
async function settledMemory(
  at: Shell,
): Promise<{ rss: number; pss: number; uss: number; heap: number; heapTotal: number; roles: string; dom: string }> {
  let client = sessions.get(at);
  if (!client) {
    client = await at.page.target().createCDPSession();
    sessions.set(at, client);
  }
  await client.send('HeapProfiler.collectGarbage');
  const { usedSize, totalSize } = (await client.send('Runtime.getHeapUsage')) as { usedSize: number; totalSize: number };
  // What the page's own objects hold beyond its JS heap: nodes, documents and listeners.
  const counters = (await client.send('Memory.getDOMCounters')) as { documents: number; nodes: number; jsEventListeners: number };
  const dom = `${counters.nodes} nodes, ${counters.documents} documents, ${counters.jsEventListeners} listeners`;
  await sleep(1000);
  const pids = processTree(at.proc.pid!);
  const roles = processRoles(pids);
  return { ...processMemoryKb(pids), heap: usedSize, heapTotal: totalSize, roles, dom };
}

/**
 * MORVAT_BENCH_BEFORE names an earlier build of the program: the benchmark then compares the two
 * builds on what a dialog costs over the 300-tile menu: the offline confirm (the sale queued on
 * screen, with the payment sheet opening) and the orders dialog opened and closed. The two take
 * turns in every round, so before and after come from one run under the same load; each has an app
 * folder (a device) of its own on the same back end.
 */
const BEFORE = process.env.MORVAT_BENCH_BEFORE;
const ROUNDS = 4;
const ROUND_SALES = 15;
const ROUND_DIALOGS = 15;
const ROUND_TAPS = 24;

const clearCart = (page: Page) => page.evaluate(() => (document.querySelector('.cart-clear') as HTMLButtonElement | null)?.click());

/** Main-thread work after real taps, as one line. */
function tapWorkLine(label: string, work: number[], styles: number[]): string {
  const sortedWork = [...work].sort((a, b) => a - b);
  const sortedStyles = [...styles].sort((a, b) => a - b);
  const mean = (xs: number[]) => xs.reduce((sum, x) => sum + x, 0) / xs.length;
  return (
    `${label}main-thread work in the ${TAP_WINDOW_MS} ms after a real tap (${work.length}): p50 ${percentile(sortedWork, 50).toFixed(1)} ms, ` +
    `mean ${mean(work).toFixed(1)} ms, p90 ${percentile(sortedWork, 90).toFixed(1)} ms; ` +
    `style passes p50 ${percentile(sortedStyles, 50)}, mean ${mean(styles).toFixed(1)}`
  );
}

async function compareBuilds(before: string) {
  // A back end for each: a branch sells offline from one device only.
  const otherDev = createDevServer();
  const otherBack = new TlsTestServer(otherDev, certs);
  await otherBack.listen(0);
  await otherBack.hook('/__test/menu', { products: 300 });
  const otherEnv = { ...env, MORVAT_API_ORIGIN: otherBack.origin };
  const builds = [
    { label: 'before', program: before, env: otherEnv },
    { label: 'after', program: PROGRAM, env },
  ].map((b) => ({
    ...b,
    appDir: join(root, b.label, 'app'),
    taps: [] as number[],
    work: [] as number[],
    styles: [] as number[],
    confirms: [] as number[],
    sheets: [] as number[],
    open: [] as number[],
    close: [] as number[],
  }));
  try {
    await compareRounds(builds);
  } finally {
    await shell?.stop();
    shell = null;
    await otherBack.stop();
  }
}

/**
 * The program keeps one back-end session in the secret store, and each build here has a back end
 * of its own: each start gets its build's own session put back first.
 */
const SESSION_ITEM = ['service', 'com.morvat.pos', 'user', 'api-session'];
const readSession = () => execFileSync('secret-tool', ['lookup', ...SESSION_ITEM], { encoding: 'utf8' });
function putSession(value: string) {
  execFileSync('secret-tool', ['clear', ...SESSION_ITEM]);
  execFileSync('secret-tool', ['store', '--label', 'Morvat POS session', 'xdg:schema', 'com.morvat.pos.Session', ...SESSION_ITEM], {
    input: value,
  });
}

interface Build {
  label: string;
  program: string;
  env: Record<string, string>;
  appDir: string;
  session?: string;
  taps: number[];
  work: number[];
  styles: number[];
  confirms: number[];
  sheets: number[];
  open: number[];
  close: number[];
}

async function compareRounds(builds: Build[]) {
  for (const b of builds) {
    mkdirSync(join(root, b.label));
    shell = await startShell({ appDir: b.appDir, program: b.program, env: b.env });
    await setUp(shell.page);
    b.session = readSession();
    await shell.stop();
    shell = null;
  }
  progress('both builds set up: 300 products, shift open');
  const loads: string[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const b of builds) {
      putSession(b.session!);
      shell = await startShell({ appDir: b.appDir, program: b.program, env: b.env });
      await shell.page.waitForSelector('.pos:not(.pos-booting) .workspace .grid .product', { timeout: 30000 });
      b.taps.push(...(await measureTaps(shell.page, ROUND_TAPS)));
      await clearCart(shell.page);
      const real = await tapWork(shell.page, oneTap, ROUND_TAPS / 4);
      b.work.push(...real.work);
      b.styles.push(...real.styles);
      await clearCart(shell.page);
      await shell.page.setOfflineMode(true);
      await sleep(300);
      for (let sale = 0; sale < ROUND_SALES; sale++) {
        const { queued, sheet } = await offlineSale(shell.page);
        b.confirms.push(queued);
        b.sheets.push(sheet);
      }
      const { open, close } = await measureDialogs(shell.page, ROUND_DIALOGS);
      b.open.push(...open);
      b.close.push(...close);
      await shell.stop();
      shell = null;
    }
    loads.push(loadavg()[0]!.toFixed(1));
    progress(`round ${round + 1}/${ROUNDS}`);
  }
  const fmt = (n: number) => n.toFixed(1);
  const conditions = process.env.MORVAT_BENCH_CONDITIONS ?? 'cores all, background load 0';
  console.log(
    `morvat-pos dialogs, before and after (300 products, QT_QPA_PLATFORM=offscreen; ${conditions}; ${ROUNDS} alternating rounds, load average ${loads.join(', ')})`,
  );
  const figures = (values: number[]) => {
    const sorted = [...values].sort((x, y) => x - y);
    return { p50: percentile(sorted, 50), p99: percentile(sorted, 99) };
  };
  for (const b of builds) console.log(tapWorkLine(`${b.label}: `, b.work, b.styles));
  for (const [what, key] of [
    ['tap -> cart line painted', 'taps'],
    ['confirm offline -> sale queued on screen', 'confirms'],
    ['confirm offline -> payment sheet on screen', 'sheets'],
    ['orders dialog open -> frame shown', 'open'],
    ['orders dialog close -> frame shown', 'close'],
  ] as const) {
    const [was, now] = builds.map((b) => figures(b[key]));
    console.log(
      `${what} (${builds[1]![key].length} each): after p50 ${fmt(now!.p50)} ms, p99 ${fmt(now!.p99)} ms; ` +
        `before p50 ${fmt(was!.p50)} ms, p99 ${fmt(was!.p99)} ms (p50 ratio ${(now!.p50 / was!.p50).toFixed(2)})`,
    );
  }
}

async function fullBench() {
    shell = await startShell({ appDir, env });
    await setUp(shell.page);
    progress('set up: 300 products, shift open');
    const tapTimes = await measureTaps(shell.page, taps);
    await clearCart(shell.page);
    const real = await tapWork(shell.page, oneTap, Math.ceil(taps / 4));
    await clearCart(shell.page);
    progress('taps measured');
    const keyTimes = await measureKeys(shell.page, 10);
    progress('keystrokes measured');

    // Start to a usable workspace (the staff session is still open on the back end): from the spawn
    // to the first frame, seen in the page, in which the grid has tiles.
    const starts: number[] = [];
    const phases: StartPhases[] = [];
    for (let run = 0; run < STARTS; run++) {
      await shell.stop();
      const spawnedAt = Date.now();
      shell = await startShell({ appDir, env: { ...env, MORVAT_TEST_PAGE_SCRIPT: START_HOOK } });
      const usableAt = await shell.page.evaluate(async () => {
        for (let i = 0; i < 2000; i++) {
          if (document.querySelector('.pos:not(.pos-booting) .workspace .grid .product')) return performance.timeOrigin + performance.now();
          await new Promise((r) => requestAnimationFrame(r));
        }
        return NaN;
      });
      starts.push(usableAt - spawnedAt);
      phases.push(await startPhases(shell.page, spawnedAt));
    }
    const idle = await settledMemory(shell);
    progress('starts measured');

    // Offline sales: the browser reports no network, so the POS queues into the device store.
    await shell.page.setOfflineMode(true);
    await sleep(300);
    const confirms: number[] = [];
    for (let sale = 0; sale < SALES; sale++) confirms.push((await offlineSale(shell.page)).queued);
    progress(`${SALES} offline sales made`);
    const pids = processTree(shell.proc.pid!);
    const raw = processMemoryKb(pids);
    const memory = await settledMemory(shell);
    for (let sale = SALES; sale < SHIFT_SALES; sale++) {
      confirms.push((await offlineSale(shell.page)).queued);
      if (sale % 50 === 49) progress(`${sale + 1} offline sales made`);
    }
    const shift = await settledMemory(shell);

    const fmt = (n: number, d = 1) => n.toFixed(d);
    const signed = (n: number) => (n >= 0 ? `+${fmt(n)}` : fmt(n));
    const line = (what: string, values: number[], target: number, key: 'p99' | 'p50') => {
      const sorted = [...values].sort((a, b) => a - b);
      const p50 = percentile(sorted, 50);
      const p99 = percentile(sorted, 99);
      const judged = key === 'p99' ? p99 : p50;
      console.log(
        `${what} (${values.length}): p50 ${fmt(p50)} ms, p99 ${fmt(p99)} ms, max ${fmt(sorted.at(-1) ?? NaN)} ms` +
          `  (target ${key} < ${target} ms, ratio ${fmt(judged / target, 2)})`,
      );
    };
    const conditions = process.env.MORVAT_BENCH_CONDITIONS ?? 'cores all, background load 0';
    console.log(
      `morvat-pos cashier benchmark (300 products, QT_QPA_PLATFORM=offscreen; ${conditions}; load average ${loadavg().map((n) => n.toFixed(1)).join(' ')})`,
    );
    line('tap -> cart line painted', tapTimes, TARGET_TAP_P99_MS, 'p99');
    console.log(tapWorkLine('  ', real.work, real.styles));
    line('keystroke -> grid painted', keyTimes, TARGET_KEY_P99_MS, 'p99');
    line('start -> workspace usable', starts, TARGET_START_MS, 'p50');
    const med = (key: keyof StartPhases) => fmt(percentile(phases.map((p) => p[key]).sort((a, b) => a - b), 50), 0);
    console.log(
      `  where a start goes (medians, ms after the spawn): page navigation ${med('origin')}, scripts run (DOMContentLoaded) ${med('scripts')}, ` +
        `first bridge call ${med('firstCall')}, back-end reads done ${med('reads')}, workspace ${med('workspace')}; ` +
        `long tasks of the page before it ${med('longTasks')} ms`,
    );
    line('confirm offline -> sale queued on screen', confirms, TARGET_CONFIRM_MS, 'p99');
    const pssMb = memory.pss / 1024;
    console.log(
      `memory after ${SALES} sales, ${pids.length} processes: RSS ${fmt(memory.rss / 1024)} MB, PSS ${fmt(pssMb)} MB` +
        `  (target PSS < ${TARGET_PSS_MB} MB, ratio ${fmt(pssMb / TARGET_PSS_MB, 2)}); ` +
        `PSS before the page's garbage collection ${fmt(raw.pss / 1024)} MB; after start, before the sales: PSS ${fmt(idle.pss / 1024)} MB, ` +
        `page heap ${fmt(idle.heap / 1048576)} -> ${fmt(memory.heap / 1048576)} MB; USS ${fmt(idle.uss / 1024)} -> ${fmt(memory.uss / 1024)} MB`,
    );
    const growth = (shift.pss - memory.pss) / 1024;
    console.log(
      `a long shift, after ${SHIFT_SALES} sales against after ${SALES} (each after the page's garbage collection): ` +
        `PSS ${fmt(shift.pss / 1024)} MB (${signed(growth)} MB), USS ${fmt(shift.uss / 1024)} MB (${signed((shift.uss - memory.uss) / 1024)} MB), ` +
        `page heap ${fmt(shift.heap / 1048576)} MB (${signed((shift.heap - memory.heap) / 1048576)} MB)` +
        `  (target PSS growth < ${TARGET_SHIFT_GROWTH_MB} MB, ratio ${fmt(growth / TARGET_SHIFT_GROWTH_MB, 2)})`,
    );
    console.log(`  USS by process (MB): after ${SALES} sales ${memory.roles}; after ${SHIFT_SALES} ${shift.roles}`);
    console.log(
      `  page: after ${SALES} sales ${memory.dom}, JS heap reserved ${fmt(memory.heapTotal / 1048576)} MB; ` +
        `after ${SHIFT_SALES} ${shift.dom}, JS heap reserved ${fmt(shift.heapTotal / 1048576)} MB`,
    );
}

let shell = null as Shell | null;
try {
  if (BEFORE) await compareBuilds(BEFORE);
  else await fullBench();
} finally {
  await shell?.stop();
  await back.stop();
  rmSync(root, { recursive: true, force: true });
}
