// The web POS in Debian's Chromium, as a plain browser page: the test-only host entry of apps/web
// (apps/web/src/test-host) built with Vite, served with the development back end from one
// loopback origin (tools/devserver/src/web-host.ts), and driven with puppeteer-core. No test
// framework is imported here.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import puppeteer, { type Browser, type BrowserContext, type Page } from 'puppeteer-core';
import { build } from 'vite';
import { startWebHost, type WebHost } from '../../tools/devserver/src/web-host.ts';
import { ROOT, sleep } from './harness.ts';

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const HOST_ENTRY = join(ROOT, 'apps/web/src/test-host');

/** Builds the host page into `outDir` (production mode, the program's browser target). */
export async function buildBrowserHost(outDir: string): Promise<void> {
  const require = createRequire(join(ROOT, 'apps/web/package.json'));
  const plexWoff2 = join(dirname(require.resolve('@ibm/plex-sans-arabic/package.json')), 'fonts/complete/woff2');
  await build({
    configFile: false,
    root: HOST_ENTRY,
    base: '/',
    publicDir: false,
    logLevel: 'error',
    mode: 'production',
    esbuild: { jsx: 'automatic' },
    resolve: { alias: { 'plex-woff2': plexWoff2 } },
    build: { outDir, emptyOutDir: true, target: 'chrome102', assetsInlineLimit: 0, modulePreload: { polyfill: false } },
  });
}

export interface BrowserHost {
  host: WebHost;
  browser: Browser;
  origin: string;
  /** A page in a fresh browser context: its own storage, cookies and IndexedDB. */
  freshPage(width?: number, height?: number): Promise<Page>;
  /** Saves a PNG of the page as build/e2e-screens/{name}.png. */
  screenshot(page: Page, name: string): Promise<string>;
  stop(): Promise<void>;
}

/** Builds the host, starts the listener and a headless Chromium with a fresh profile. */
export async function startBrowserHost(): Promise<BrowserHost> {
  const work = mkdtempSync(join(tmpdir(), 'morvat-browser-host-'));
  const dist = join(work, 'dist');
  await buildBrowserHost(dist);
  // The menu library's photos are the web POS's public files.
  const host = await startWebHost([dist, join(ROOT, 'apps/web/public')]);
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--user-data-dir=${join(work, 'profile')}`,
    ],
  });
  const contexts: BrowserContext[] = [];
  return {
    host,
    browser,
    origin: host.origin,
    async freshPage(width = 1366, height = 768) {
      const context = await browser.createIncognitoBrowserContext();
      contexts.push(context);
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      // Functions handed to the page come from files compiled by tsx, which may name them through a
      // helper the page lacks.
      await page.evaluateOnNewDocument('globalThis.__name ??= (f) => f');
      return page;
    },
    async screenshot(page, name) {
      const dir = join(ROOT, 'build', 'e2e-screens');
      mkdirSync(dir, { recursive: true });
      const path = join(dir, `${name}.png`);
      await sleep(150);
      await page.screenshot({ path, captureBeyondViewport: false });
      return path;
    },
    async stop() {
      for (const context of contexts) await context.close().catch(() => undefined);
      await browser.close().catch(() => undefined);
      await host.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
