#!/usr/bin/env node
// Builds the pages with the scripted bridge, serves them on loopback and takes screenshots of the
// native screens with Debian's chromium at 1366x768 and 1024x700.
// Usage: node apps/desktop/tools/screens/take-screens.mjs [output folder]   (default /tmp/morvat-screens)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const app = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const out = process.argv[2] ?? '/tmp/morvat-screens';
const dist = mkdtempSync(join(tmpdir(), 'morvat-screens-dist-'));
mkdirSync(out, { recursive: true });

execFileSync('npx', ['vite', 'build', '--mode', 'screens', '--outDir', dist, '--emptyOutDir', '--logLevel', 'warn'], {
  cwd: app,
  stdio: 'inherit',
});

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.map': 'application/json' };
// The pages' content-security policy as the shell serves it, so a violation shows up here too.
const POLICY =
  "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; object-src 'none'; frame-ancestors 'self'; script-src 'self'";
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
  let file = join(dist, path);
  if (!file.startsWith(dist) || !existsSync(file) || path === '/') file = join(dist, 'index.html');
  const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
  if (file.endsWith('.html')) headers['Content-Security-Policy'] = POLICY;
  response.writeHead(200, headers);
  response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = mkdtempSync(join(tmpdir(), 'morvat-screens-profile-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
});

const outside = [];
const pageErrors = [];
const SHOTS = [
  { name: 'setup-ar', hash: 'setup-ar' },
  { name: 'setup-en', hash: 'setup-en' },
  { name: 'recovery-ar', hash: 'recovery-ar', click: 'button.primary' },
  { name: 'recovery-en', hash: 'recovery-en' },
  { name: 'failed', hash: 'failed-ar' },
  { name: 'activated-ar', hash: 'activated-ar' },
  { name: 'menu-ar', hash: 'activated-ar', keys: ['F10'] },
  { name: 'settings-ar', hash: 'activated-ar', keys: ['F10'], clickText: ['الإعدادات'] },
  { name: 'settings-en', hash: 'activated-en', keys: ['F10'], clickText: ['Settings'] },
  { name: 'forget-en', hash: 'activated-en', keys: ['F10'], clickText: ['Forget this device'] },
];

try {
  for (const [width, height] of [[1366, 768], [1024, 700]]) {
    for (const shot of SHOTS) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      await page.evaluateOnNewDocument(() =>
        document.addEventListener('securitypolicyviolation', (event) =>
          console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`),
        ),
      );
      page.on('pageerror', (error) => pageErrors.push(`${shot.name}: ${error.message}`));
      page.on('console', (message) => {
        if (message.type() === 'error' && !message.text().startsWith('[')) pageErrors.push(`${shot.name}: ${message.text()}`);
      });
      page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(origin) && !url.startsWith('data:')) outside.push(url);
      });
      await page.goto(`${origin}/#${shot.hash}`, { waitUntil: 'networkidle0' });
      await page.evaluate(() => document.fonts.ready);
      await new Promise((resolve) => setTimeout(resolve, 400));
      for (const key of shot.keys ?? []) await page.keyboard.press(key);
      for (const text of shot.clickText ?? []) {
        const [button] = await page.$x(`//button[normalize-space(.)='${text}']`);
        await button.click();
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      if (shot.click) {
        await page.click(shot.click);
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      const fonts = await page.evaluate(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`));
      // Chromium draws right-to-left pages shifted when capturing beyond the viewport.
      await page.screenshot({ path: join(out, `${shot.name}-${width}x${height}.png`), captureBeyondViewport: false });
      console.log(`${shot.name} ${width}x${height}: fonts loaded: ${fonts.join(', ') || 'none'}`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(dist, { recursive: true, force: true });
}
if (outside.length || pageErrors.length) {
  if (outside.length) console.error('requests outside the app origin:', outside);
  if (pageErrors.length) console.error('page errors:', pageErrors);
  process.exit(1);
}
console.log(`screenshots in ${out}`);
