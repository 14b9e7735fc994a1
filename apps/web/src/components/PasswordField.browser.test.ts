// @vitest-environment node
// The password field laid out by a real Chromium in a right-to-left and a left-to-right page: the
// show-password button sits at the page's end side, and the input keeps that side free, so what is
// typed never runs under the button, hidden or shown. Screenshots land in
// build/e2e-screens/password-field-{rtl,ltr}-{hidden,shown}.png. Skipped where no Chromium is installed.

import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const ROOT = join(import.meta.dirname, '..', '..', '..', '..');
const SCREENS = join(ROOT, 'build', 'e2e-screens');

/** The fixture page bundled as one script and one style sheet. */
async function bundlePage(): Promise<{ script: string; style: string }> {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    mode: 'production',
    esbuild: { jsx: 'automatic', jsxDev: false },
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      target: 'chrome102',
      cssCodeSplit: false,
      lib: { entry: join(import.meta.dirname, 'testdata', 'password-field-page.tsx'), formats: ['iife'], name: 'PasswordFieldPage' },
    },
  });
  const [result] = Array.isArray(output) ? output : [output];
  const files = (result as { output: Array<{ type: string; fileName: string; code?: string; source?: string | Uint8Array }> }).output;
  const script = files.find((file) => file.type === 'chunk')!.code!;
  const sheet = files.find((file) => file.fileName.endsWith('.css'))!.source!;
  return { script, style: typeof sheet === 'string' ? sheet : new TextDecoder().decode(sheet) };
}

interface Layout {
  input: { left: number; right: number };
  content: { left: number; right: number };
  button: { left: number; right: number };
}

/** Where the input's box, its text area (inside border and padding) and the button lie, in pixels. */
function layout(page: Page, dir: string): Promise<Layout> {
  return page.evaluate((side: string) => {
    const section = document.getElementById(`page-${side}`)!;
    const input = section.querySelector('input')!;
    const button = section.querySelector('button')!;
    const box = input.getBoundingClientRect();
    const style = getComputedStyle(input);
    const inset = (edge: 'left' | 'right') =>
      parseFloat(style.getPropertyValue(`border-${edge}-width`)) + parseFloat(style.getPropertyValue(`padding-${edge}`));
    const at = (rect: DOMRect) => ({ left: rect.left, right: rect.right });
    return {
      input: at(box),
      content: { left: box.left + inset('left'), right: box.right - inset('right') },
      button: at(button.getBoundingClientRect()),
    };
  }, dir);
}

describe.skipIf(!existsSync(CHROMIUM))('PasswordField in Chromium', () => {
  let server: Server;
  let browser: Browser;
  let profile: string;
  let page: Page;

  beforeAll(async () => {
    const { script, style } = await bundlePage();
    const html = `<!doctype html><html lang="ar" dir="rtl"><meta charset="utf-8"><style>${style}</style><body><div id="root"></div><script>${script}</script></body></html>`;
    server = createServer((_req, res) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(html);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    profile = mkdtempSync(join(tmpdir(), 'password-field-profile-'));
    browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
    });
    page = await browser.newPage();
    await page.setViewport({ width: 420, height: 260 });
    await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
    await page.waitForSelector('#page-ltr input', { timeout: 10_000 });
    mkdirSync(SCREENS, { recursive: true });
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
    await new Promise<void>((resolve) => (server ? server.close(() => resolve()) : resolve()));
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it.each([
    ['rtl', 'left'],
    ['ltr', 'right'],
  ] as const)('in a %s page the button sits on the %s and the typed text never runs under it', async (dir, side) => {
    await page.type(`#page-${dir} input`, 'Wx9-passphrase-that-runs-long!');
    for (const state of ['hidden', 'shown'] as const) {
      if (state === 'shown') await page.click(`#page-${dir} button`);
      const section = await page.$(`#page-${dir}`);
      await section!.screenshot({ path: join(SCREENS, `password-field-${dir}-${state}.png`) });
      const { input, content, button } = await layout(page, dir);
      // The button is inside the input's box, against the page's end side ...
      if (side === 'left') expect(Math.abs(button.left - input.left)).toBeLessThan(2);
      else expect(Math.abs(button.right - input.right)).toBeLessThan(2);
      // ... and the text area stops where the button begins.
      if (side === 'left') expect(content.left).toBeGreaterThanOrEqual(button.right);
      else expect(content.right).toBeLessThanOrEqual(button.left);
    }
  }, 30_000);
});
