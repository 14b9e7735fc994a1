// End-to-end harness: starts the real desktop program offscreen on a temporary app folder,
// opens its DevTools port (test builds only) and drives the main page with puppeteer-core
// (the embedded engine is Chromium 102). Later suites build on startShell().
import { spawn, type ChildProcess } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { dialogsInPlace } from './screen-ui.ts';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const PROGRAM = process.env.MORVAT_POS_BIN ?? join(ROOT, 'build/bin/morvat-pos');
export const APP_URL = 'morvat://localhost/index.html';
/**
 * What every run leaves for the secret scan (scripts/secret-scan.mjs): its logs/ and diagnostics/
 * and its standard error, copied before a suite removes the app folder.
 */
export const ARTIFACTS = process.env.MORVAT_E2E_ARTIFACTS ?? join(ROOT, 'build', 'e2e-artifacts');
let runsSaved = 0;

/** Copies one run's logs, reports and standard error into ARTIFACTS/runs/{suite}-{pid}-{n}/. */
function saveRunArtifacts(appDir: string, stderr: () => string): (when: 'exit' | 'close') => void {
  const suite = basename(process.argv[1] ?? 'suite').replace(/\.[^.]*$/, '').replace(/\.e2e$/, '');
  const dir = join(ARTIFACTS, 'runs', `${suite}-${process.pid}-${++runsSaved}`);
  return (when) => {
    mkdirSync(dir, { recursive: true });
    if (when === 'close') {
      writeFileSync(join(dir, 'stderr.txt'), stderr());
      return;
    }
    // On exit, before anyone waiting for the exit can remove the folder.
    for (const sub of ['logs', 'diagnostics']) {
      const from = join(appDir, sub);
      if (existsSync(from)) cpSync(from, join(dir, sub), { recursive: true });
    }
  };
}

export interface InvokeResult {
  ok: boolean;
  value: unknown;
}

export interface Shell {
  proc: ChildProcess;
  appDir: string;
  port: number;
  browser: Browser;
  page: Page;
  /** Connects again after the program replaced itself (a restart keeps the process and its port). */
  reconnect(): Promise<void>;
  /** Everything the program wrote to standard error so far. */
  stderr(): string;
  /** The program's log file (logs/morvat-pos.log of the app folder) as it is now. */
  log(): string;
  /** Calls a command through the page's own bridge, as the page does. */
  invoke(name: string, args?: unknown): Promise<InvokeResult>;
  /** Resolves with the exit status once the program has ended. */
  exited: Promise<number | null>;
  /**
   * Saves a PNG of the main window as build/e2e-screens/{name}.png and answers its path, once every
   * open dialog stands in place.
   */
  screenshot(name: string): Promise<string>;
  /** Asks the main window to close, as the window's close button does (test builds only). */
  requestClose(): void;
  /** Ends the program (if still running) and removes the app folder unless kept. */
  stop(): Promise<void>;
}

export interface StartOptions {
  appDir?: string;
  /** The program to start (build/bin/morvat-pos unless given). */
  program?: string;
  env?: Record<string, string>;
  /** ms to wait for the page's bridge */
  timeout?: number;
  /** The offscreen screen's size (1366 x 768 unless given). */
  screen?: { width: number; height: number };
}

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

/** The offscreen platform's one screen, 1366 x 768 unless asked otherwise. */
export function offscreenPlatform(dir: string, width = 1366, height = 768): string {
  const file = join(dir, `offscreen-${width}x${height}.json`);
  const screen = { name: 'e2e', x: 0, y: 0, width, height, logicalDpi: 96, logicalBaseDpi: 96, dpr: 1 };
  writeFileSync(file, JSON.stringify({ synchronousWindowSystemEvents: false, windowFrameMargins: false, screens: [screen] }));
  return `offscreen:configfile=${file}`;
}

/** The program's environment; the screen file and the runtime folder go into `workDir`. */
export function shellEnv(
  appDir: string,
  port: number,
  extra: Record<string, string> = {},
  workDir = dirname(appDir),
  screen = { width: 1366, height: 768 },
) {
  const env: Record<string, string> = {
    ...(process.env as Record<string, string>),
    QT_QPA_PLATFORM: offscreenPlatform(workDir, screen.width, screen.height),
    MORVAT_APP_DIR: appDir,
    MORVAT_DEVTOOLS_PORT: String(port),
    XDG_RUNTIME_DIR: join(workDir, 'runtime'),
    XDG_CONFIG_HOME: join(workDir, 'config'),
    // A report's folder is "shown" into this file rather than through xdg-open.
    MORVAT_OPEN_LOG: join(workDir, 'opened'),
    ...extra,
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` every 50 ms until it holds; fails the test after `timeout` ms. */
export async function waitFor(check: () => Promise<boolean> | boolean, what: string, timeout = 10000): Promise<void> {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const TEST_DEVICE_ID = '6f1c2a9e-3b4d-4c5e-8f7a-1b2c3d4e5f60';

/** Writes the activation record of an activated device into `appDir`, so start-up opens its store. */
export function writeActivation(appDir: string, deviceId = TEST_DEVICE_ID): void {
  mkdirSync(appDir, { recursive: true });
  writeFileSync(
    join(appDir, 'activation.json'),
    JSON.stringify({
      tenant_id: null,
      branch_id: '0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d',
      branch_code: 'main-st',
      device_id: deviceId,
      device_kind: 'primary',
      label: 'Till 1',
    }),
  );
}

/** The device store's file in `appDir`. */
export function storePath(appDir: string, deviceId = TEST_DEVICE_ID): string {
  return join(appDir, 'data', `pos-${deviceId}.sqlite3`);
}

export async function waitForDevTools(port: number, proc: ChildProcess, timeout: number): Promise<void> {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null) throw new Error(`morvat-pos ended with ${proc.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json/version`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error('the DevTools port did not open');
}

async function findAppPage(browser: Browser, timeout: number): Promise<Page> {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    for (const page of await browser.pages()) {
      if (page.url().startsWith('morvat://localhost/index.html')) return page;
    }
    await sleep(50);
  }
  throw new Error('the main page did not appear');
}

/** A fresh temporary folder holding the app folder and the runtime folder of one run. */
export function tempRoot(): string {
  return mkdtempSync(join(tmpdir(), 'morvat-e2e-'));
}

export async function startShell(options: StartOptions = {}): Promise<Shell> {
  const timeout = options.timeout ?? 30000;
  const root = options.appDir ? dirname(options.appDir) : tempRoot();
  const appDir = options.appDir ?? join(root, 'app');
  const port = await freePort();
  const proc = spawn(options.program ?? PROGRAM, [], {
    env: shellEnv(appDir, port, options.env, dirname(appDir), options.screen),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  proc.stderr?.on('data', (chunk: Buffer) => {
    err += chunk.toString();
  });
  const save = saveRunArtifacts(appDir, () => err);
  proc.once('exit', () => save('exit'));
  proc.once('close', () => save('close'));
  const exited = new Promise<number | null>((resolveExit) => {
    proc.once('exit', (code) => resolveExit(code));
  });

  try {
    await waitForDevTools(port, proc, timeout);
    const attach = async () => {
      const browser = await puppeteer.connect({
        browserURL: `http://127.0.0.1:${port}`,
        defaultViewport: null,
      });
      const page = await findAppPage(browser, timeout);
      // Functions handed to the page come from this file as compiled by tsx, which may name them
      // through a helper that the page lacks.
      const nameHelper = 'globalThis.__name ??= (f) => f';
      await page.evaluateOnNewDocument(nameHelper);
      await page.evaluate(nameHelper);
      await page.waitForFunction(() => (globalThis as Record<symbol, unknown>)[Symbol.for('morvat.bridge')] !== undefined, {
        timeout,
      });
      return { browser, page };
    };
    const { browser, page } = await attach();
    const shell: Shell = {
      proc,
      appDir,
      port,
      browser,
      page,
      reconnect: async () => {
        shell.browser.disconnect();
        await waitForDevTools(port, proc, timeout);
        Object.assign(shell, await attach());
      },
      stderr: () => err,
      log: () => {
        try {
          return readFileSync(join(appDir, 'logs', 'morvat-pos.log'), 'utf8');
        } catch {
          return '';
        }
      },
      exited,
      invoke: (name, args) => invokeIn(shell.page, name, args),
      screenshot: async (name) => {
        const dir = join(ROOT, 'build', 'e2e-screens');
        mkdirSync(dir, { recursive: true });
        const path = join(dir, `${name}.png`);
        await dialogsInPlace(shell.page);
        await shell.page.screenshot({ path });
        return path;
      },
      requestClose: () => {
        proc.kill('SIGUSR1');
      },
      stop: async () => {
        // Each run ends with a device report, so the secret scan reads one of every run.
        if (proc.exitCode === null && proc.signalCode === null) {
          await Promise.race([invokeIn(shell.page, 'diagnostics_export', {}).catch(() => undefined), sleep(10000)]);
        }
        shell.browser.disconnect();
        if (proc.exitCode === null && proc.signalCode === null) {
          proc.kill('SIGTERM');
          const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
          await exited;
          clearTimeout(timer);
        }
        if (!options.appDir) rmSync(root, { recursive: true, force: true });
      },
    };
    return shell;
  } catch (e) {
    proc.kill('SIGKILL');
    throw new Error(`${(e as Error).message}\n--- morvat-pos stderr ---\n${err}`);
  }
}

export async function invokeIn(page: Page, name: string, args?: unknown): Promise<InvokeResult> {
  return page.evaluate(
    async (n: string, a: unknown) => {
      const bridge = (globalThis as Record<symbol, { invoke(n: string, a: unknown): Promise<unknown> }>)[
        Symbol.for('morvat.bridge')
      ];
      if (!bridge) return { ok: false, value: 'no bridge' };
      try {
        return { ok: true, value: await bridge.invoke(n, a) };
      } catch (e) {
        return { ok: false, value: e instanceof Error ? e.message : e };
      }
    },
    name,
    (args === undefined ? null : args) as Parameters<Page["evaluate"]>[1],
  ) as Promise<InvokeResult>;
}

/**
 * Page code: keeps the arguments of each call of command `name` the page makes through its one
 * bridge, once the shell has answered it, in __morvatAnswered[name]. `early`: the document is
 * about to start and has no bridge yet; the bridge is wrapped as the page makes it.
 */
function keepAnswers(name: string, early: boolean): void {
  type Bridge = { invoke(c: string, a: unknown): Promise<unknown> };
  const g = globalThis as Record<string | symbol, unknown>;
  const key = Symbol.for('morvat.bridge');
  const answered = (g.__morvatAnswered ??= {}) as Record<string, unknown[]>;
  answered[name] = [];
  const wrap = (bridge: Bridge): Bridge => {
    const invoke = bridge.invoke;
    bridge.invoke = (c, a) => {
      const call = invoke(c, a);
      if (c === name) call.then(() => answered[name]!.push(a), () => undefined);
      return call;
    };
    return bridge;
  };
  if (!early) {
    wrap(g[key] as Bridge);
    return;
  }
  let bridge: Bridge | undefined;
  Object.defineProperty(g, key, {
    configurable: true,
    get: () => bridge,
    set: (made: Bridge) => {
      bridge = wrap(made);
    },
  });
}

/**
 * Starts keeping the arguments of the page's own calls of command `name` (through the page's one
 * bridge), each once the shell has answered it; read them with answeredCalls().
 */
export async function keepAnsweredCalls(page: Page, name: string): Promise<void> {
  await page.evaluate(keepAnswers, name, false);
}

/** keepAnsweredCalls for each document the page starts from now on, from its first call. */
export async function keepAnsweredCallsOfNewDocuments(page: Page, name: string): Promise<void> {
  await page.evaluateOnNewDocument(keepAnswers, name, true);
}

export async function answeredCalls(page: Page, name: string): Promise<unknown[]> {
  return page.evaluate(
    (n: string) => ((globalThis as Record<string, unknown>).__morvatAnswered as Record<string, unknown[]>)?.[n] ?? [],
    name,
  );
}

/** Whether the page's window has a listener of event `type` (read over the DevTools protocol). */
export async function windowListens(page: Page, type: string): Promise<boolean> {
  const client = await page.target().createCDPSession();
  try {
    const { result } = await client.send('Runtime.evaluate', { expression: 'window' });
    const { listeners } = await client.send('DOMDebugger.getEventListeners', { objectId: result.objectId! });
    return listeners.some((listener) => listener.type === type);
  } finally {
    await client.detach();
  }
}

/** Starts counting the named event in the page; read the count with eventCount(). */
export async function countEvents(page: Page, event: string): Promise<void> {
  await page.evaluate(async (name: string) => {
    const g = globalThis as Record<string | symbol, unknown>;
    const bridge = g[Symbol.for('morvat.bridge')] as {
      listen(e: string, h: (ev: unknown) => void): Promise<() => void>;
    };
    const counts = (g.__morvatEventCounts ??= {}) as Record<string, number>;
    counts[name] = 0;
    await bridge.listen(name, () => {
      counts[name] = (counts[name] ?? 0) + 1;
    });
  }, event);
}

export async function eventCount(page: Page, event: string): Promise<number> {
  return page.evaluate(
    (name: string) =>
      ((globalThis as Record<string, unknown>).__morvatEventCounts as Record<string, number>)?.[name] ?? 0,
    event,
  );
}
