// @vitest-environment node
// The twin in a real Chromium: the database persists across reloads and two tabs
// claiming at once never take the same command. Skipped where no Chromium is installed.

import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

declare global {
  interface Window {
    OfflineTwin: typeof import('./indexeddb-store.ts');
  }
}

async function bundleTwin(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      target: 'chrome102',
      lib: { entry: join(import.meta.dirname, 'indexeddb-store.ts'), formats: ['iife'], name: 'OfflineTwin' },
    },
  });
  const [result] = Array.isArray(output) ? output : [output];
  const chunk = (result as { output: Array<{ type: string; code?: string }> }).output.find((item) => item.type === 'chunk');
  return chunk!.code!;
}

describe.skipIf(!existsSync(CHROMIUM))('IndexedDbOfflineStore in Chromium', () => {
  let server: Server;
  let browser: Browser;
  let profile: string;
  let url: string;

  beforeAll(async () => {
    const page = `<!doctype html><meta charset="utf-8"><script>${await bundleTwin()}</script>`;
    server = createServer((_req, res) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(page);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
    profile = mkdtempSync(join(tmpdir(), 'twin-profile-'));
    browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
      ],
    });
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
    await new Promise<void>((resolve) => (server ? server.close(() => resolve()) : resolve()));
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  async function tab(): Promise<Page> {
    const page = await browser.newPage();
    await page.goto(url);
    return page;
  }

  const claim = (page: Page) =>
    page.evaluate(async () => {
      const store = await window.OfflineTwin.IndexedDbOfflineStore.open();
      try {
        const items = await store.claimPending('branch-1', { maxItems: 2, maxBytes: 49152, now: Date.now() });
        return items.map((item) => item.command_id);
      } finally {
        store.close();
      }
    });

  it('keeps the outbox across a reload and lets only one of two tabs claim a batch', async () => {
    const first = await tab();
    const queued = await first.evaluate(async () => {
      const store = await window.OfflineTwin.IndexedDbOfflineStore.open();
      const input = (id: string) => ({
        command_id: id,
        command_type: 'order.add_line' as const,
        schema_version: 1,
        branch_id: 'branch-1',
        device_id: 'device-1',
        aggregate_id: null,
        occurred_at: '2026-12-17T01:00:00.000Z',
        payload: { n: id },
      });
      const items = await store.enqueueOutboxBatch(['c-1', 'c-2', 'c-3'].map(input));
      store.close();
      return items.map((item) => item.seq);
    });
    expect(queued[0]! < queued[1]! && queued[1]! < queued[2]!).toBe(true);

    const second = await tab();
    const claims = await Promise.all([claim(first), claim(second)]);
    expect(claims.map((ids) => ids.length).sort()).toEqual([0, 2]);

    await first.reload();
    const statuses = await first.evaluate(async () => {
      const store = await window.OfflineTwin.IndexedDbOfflineStore.open();
      const items = await store.listOutbox('branch-1');
      store.close();
      return items.map((item) => `${item.command_id}:${item.status}`);
    });
    expect(statuses).toEqual(['c-1:syncing', 'c-2:syncing', 'c-3:pending']);
  }, 60_000);
});
