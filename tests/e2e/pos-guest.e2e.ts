// Guests at the tables in the real program against the development back end, switched on by its
// hooks: a call reaches the banner within one poll and "تمام" answers it; three alerts show two
// lines and the overflow, dismissing one shows the third; a request with a stopped line is accepted
// with only its other lines, once although its reply was lost; the draft is confirmed; a server
// clock ahead hides an item whose time is up; a 403 stops the poll; without the back end the
// banner says so and every answer is disabled. A wrapped `AudioContext` counts the chimes: one per
// fresh call or request, none for a draft, none while muted. Screenshots go to
// build/e2e-screens/pos-guest-*.png.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { sleep, waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { closeDialog, LOCK_TITLE, modalFault, shot, unlock, waitForWords } from './pos-ui.ts';
import { clickButton, clickContaining, completeSetup, hasText, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const tableId = (label: string) => SEED.tables.find((t) => t.label === label)!.id;
const product = (name: string) => SEED.products.find((p) => p.name === name)!;
/** A guest's line: the product's first size, with the named options of its groups. */
const item = (name: string, quantity = 1, options: string[] = []) => {
  const p = product(name);
  const offered = p.groups.flatMap((g) => SEED.modifier_groups[g]!.options);
  const option_ids = options.map((o) => offered.find((x) => x.name === o)!.id);
  return { product_id: p.id, variant_id: p.variants[0]!.id, option_ids, quantity };
};
const STOPPED = 'سحلب'; // stopped in the seed
const CROISSANT = 'كرواسون زبدة';

const ACTIVITY = '/v1/branches/:branchId/guest-activity';
const MINUTE = 60_000;
// One poll is 10 s plus at most 20 % jitter; the rest is room for a loaded machine.
const ONE_POLL_MS = 20_000;

// Counts the tones the page starts: every chime is two. Installed before the page's own scripts.
function countTones() {
  const w = window as unknown as { AudioContext?: typeof AudioContext; __tones: number };
  w.__tones = 0;
  const Base = w.AudioContext;
  if (!Base) return;
  w.AudioContext = class extends Base {
    override createOscillator() {
      w.__tones += 1;
      return super.createOscillator();
    }
  };
}
const chimes = async (page: Page) => (await page.evaluate(() => (window as unknown as { __tones: number }).__tones)) / 2;

const bannerLines = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.guest-banner .guest-banner__main')].map((b) => (b.textContent ?? '').replace(/\s+/g, ' ').trim()),
  );

const moreText = (page: Page) => page.evaluate(() => document.querySelector('.guest-banner__more')?.textContent?.trim() ?? null);

async function openSheet(page: Page) {
  await page.evaluate(() => (document.querySelector('.guest-entry') as HTMLButtonElement).click());
  await page.waitForSelector('dialog[open] .guest-sheet', { timeout: 10000 });
}

if (insideKeyring('guests at the tables, inside a private keyring', import.meta.url))
  describe('guests at the tables', () => {
    const rig = usePosRig();
    let branchId = '';

    const activityReads = () => rig.dev.log.filter((r) => r.method === 'GET' && r.path.startsWith(`/v1/branches/${branchId}/guest-activity`)).length;
    const call = async (label: string, kind: 'waiter' | 'bill', extra: Record<string, unknown> = {}) => {
      assert.equal(await rig.back.hook('/__test/guest/call', { table_id: tableId(label), kind, ...extra }), 201);
    };
    const request = async (label: string, items: unknown[], extra: Record<string, unknown> = {}) => {
      assert.equal(await rig.back.hook('/__test/guest/request', { table_id: tableId(label), items, ...extra }), 201);
    };
    /** Waits for the next activity read to be answered after now, so every effect of the last one ran. */
    const nextRead = async () => {
      const reads = activityReads();
      await waitFor(async () => activityReads() > reads + 1, 'two more activity reads', 2 * ONE_POLL_MS + 10000);
    };
    const qrOrders = () => [...rig.dev.state.orders.values()].map((o) => o.order).filter((o) => o.source === 'qr');

    test('calls: within one poll on the banner, answered by "تمام", three alerts in two lines, one chime each', async () => {
      const page = rig.shell.page;
      assert.equal(await rig.back.hook('/__test/branch', { table_calls_enabled: true, qr_ordering_enabled: true }), 200);
      await page.evaluateOnNewDocument(countTones);
      await completeSetup(page, SEED.owner, 'كاشير الصالة');
      await waitForText(page, LOCK_TITLE, 30000);
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string } };
      branchId = state.activation.branch_id;
      if ((await page.evaluate(() => typeof (window as unknown as { __tones?: number }).__tones)) !== 'number') {
        await page.reload();
        await waitForText(page, LOCK_TITLE, 30000);
      }
      await unlock(page, '1234');
      await page.waitForSelector('.guest-entry', { timeout: 10000 });
      // A shift, so the guests' drafts can be confirmed later.
      await clickButton(page, 'التشغيل', '.rail');
      await clickButton(page, 'افتح الوردية');
      await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
      await clickButton(page, 'الكاشير', '.rail');
      // The page may sound only after a gesture.
      await page.keyboard.press('Shift');
      const offscreen = await page.evaluate(() => document.visibilityState);
      assert.equal(offscreen, 'visible', 'the offscreen program reports a visible page, so the poll runs');

      await call('1', 'waiter');
      await waitForWords(page, 'ترابيزة 1 بتنادي', ONE_POLL_MS);
      assert.deepEqual(await bannerLines(page), ['ترابيزة 1 بتنادي']);
      await waitFor(async () => (await chimes(page)) === 1, 'one chime for the call', 5000);

      await page.evaluate(() => (document.querySelector('.guest-banner__main') as HTMLButtonElement).click());
      await page.waitForSelector('dialog[open] .guest-sheet', { timeout: 10000 });
      assert.equal(await modalFault(page, '.guest-sheet'), null, 'the guest sheet is modal');
      await clickButton(page, 'تمام', 'dialog[open] .guest-calls');
      await waitForText(page, 'مفيش نداءات');
      assert.ok([...rig.dev.state.guest.calls.values()].every((c) => c.status === 'acknowledged'));
      await closeDialog(page);
      assert.deepEqual(await bannerLines(page), []);

      // One at a time, each in its own answer: a chime for each.
      await call('2', 'waiter');
      await waitForWords(page, 'ترابيزة 2 بتنادي', ONE_POLL_MS);
      await call('T1', 'bill');
      await waitForWords(page, 'ترابيزة T1 عايزة الحساب', ONE_POLL_MS);
      await call('1', 'waiter');
      await waitFor(async () => (await moreText(page)) === 'وفي 1 كمان', 'the third alert counted', ONE_POLL_MS);
      assert.equal((await bannerLines(page)).length, 2);
      await waitFor(async () => (await chimes(page)) === 4, 'a chime for each fresh call', 5000);
      await shot(rig.shell, 'guest-banner');

      const first = (await bannerLines(page))[0]!;
      await page.evaluate(() => (document.querySelector('.guest-banner__close') as HTMLButtonElement).click());
      await waitFor(async () => (await moreText(page)) === null, 'the overflow gone', 5000);
      const lines = await bannerLines(page);
      assert.equal(lines.length, 2);
      assert.ok(!lines.includes(first), 'the dismissed line stays away');

      // Answered from the sheet, so the next cases start clean.
      await openSheet(page);
      for (let i = 0; i < 3; i += 1) await clickButton(page, 'تمام', 'dialog[open] .guest-calls');
      await waitForText(page, 'مفيش نداءات');
      await closeDialog(page);
      assert.equal(await chimes(page), 4, 'answering chimes nothing');
    });

    test('a request with a stopped line: only the other lines accepted, once although the reply was lost; the draft confirmed', async () => {
      const page = rig.shell.page;
      await request('2', [item(STOPPED), item(CROISSANT, 2)]);
      await waitForWords(page, 'ترابيزة 2 بعتت طلب', ONE_POLL_MS);
      await waitFor(async () => (await chimes(page)) === 5, 'a chime for the request', 5000);
      await openSheet(page);
      await page.waitForSelector('dialog[open] .guest-card .is-unavailable', { timeout: 5000 });

      // The poll fails meanwhile, so the card stays while the cashier presses again.
      const reads = activityReads();
      await rig.back.hook('/__test/next', { method: 'GET', path: ACTIVITY, status: 503, times: 2 });
      await waitFor(async () => activityReads() > reads, 'a failed activity read', ONE_POLL_MS);
      assert.equal(
        // Twice: the transport tries once more on a connection that closed without an answer.
        await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/guest-order-requests/:requestId/accept', apply_then_drop: true, times: 2 }),
        204,
      );
      await clickButton(page, 'اقبل المتاح بس', 'dialog[open] .guest-card');
      await page.waitForSelector('dialog[open] .guest-card .notice.error', { timeout: 30000 });
      await clickButton(page, 'اقبل المتاح بس', 'dialog[open] .guest-card');
      await waitForText(page, 'مستنية تأكيدك', 20000);
      await waitForText(page, 'مفيش طلبات مستنية');

      const drafts = qrOrders();
      assert.equal(drafts.length, 1, 'one draft');
      assert.deepEqual(drafts[0]!.lines.map((l) => [l.product_id, l.quantity]), [[product(CROISSANT).id, 2]]);
      assert.equal(drafts[0]!.status, 'draft');
      const accepts = rig.dev.state.arrivals.filter((a) => a.command_type === 'guest.accept');
      assert.equal(accepts[0]?.outcome, 'applied');
      assert.ok(accepts.slice(1).every((a) => a.outcome === 'replayed'), 'every later arrival a replay');
      assert.equal(new Set(accepts.map((a) => a.command_id)).size, 1, 'the retry carried the same command id');
      assert.equal(new Set(accepts.map((a) => a.aggregate_id)).size, 1, 'and the same order id');
      await closeDialog(page);
      await waitForWords(page, 'ترابيزة 2 طلبها مستني تأكيدك');

      // A request and a call from the Latin-named table beside the draft, for the picture of the sheet.
      await request('T1', [item('شاي', 2, ['سكر مظبوط']), item('تشيز كيك', 1, ['توت'])]);
      await waitForWords(page, 'ترابيزة T1 بعتت طلب', 2 * ONE_POLL_MS + 50000);
      await call('T1', 'waiter');
      await waitForWords(page, 'ترابيزة T1 بتنادي', ONE_POLL_MS);
      await waitFor(async () => (await chimes(page)) === 7, 'a chime each, none for the draft', 5000);
      await openSheet(page);
      await shot(rig.shell, 'guest-sheet');
      await page.evaluate(() => document.querySelector('dialog[open] .guest-calls')?.scrollIntoView({ block: 'end' }));
      await shot(rig.shell, 'guest-sheet-calls');

      await clickButton(page, 'أكّد الطلب', 'dialog[open] .guest-card.is-draft');
      await waitForText(page, 'الطلب اتأكد ✓', 20000);
      assert.equal(rig.dev.state.orders.get(drafts[0]!.id)?.order.status, 'confirmed');
      await closeDialog(page);
      assert.ok(!(await hasText(page, 'طلبها مستني تأكيدك')), 'the confirmed draft leaves the banner');
      assert.equal(await chimes(page), 7);
    });

    test('a server clock 7 minutes ahead hides an item with 5 minutes left at the next answer', async () => {
      const page = rig.shell.page;
      await call('2', 'bill', { expires_in_ms: 5 * MINUTE });
      await waitForWords(page, 'ترابيزة 2 عايزة الحساب', ONE_POLL_MS);
      try {
        await rig.back.hook('/__test/clock', { shift_ms: 7 * MINUTE });
        await page.waitForFunction(
          () => !document.body.innerText.replace(/[\u2066-\u2069]/g, '').includes('ترابيزة 2 عايزة الحساب'),
          { timeout: ONE_POLL_MS, polling: 100 },
        );
        // Items with more time left stay.
        assert.ok(await hasText(page, 'بتنادي'), 'the 15-minute call stays');
      } finally {
        await rig.back.hook('/__test/clock', { shift_ms: 0 });
        // Back on time the call would be live again: answered elsewhere, so the next cases start clean.
        for (const c of rig.dev.state.guest.calls.values()) if (c.kind === 'bill') c.status = 'acknowledged';
      }
    });

    test('muted: a fresh call shows and does not sound', async () => {
      const page = rig.shell.page;
      await openSheet(page);
      await clickButton(page, 'اقفل الصوت', 'dialog[open]');
      await page.waitForSelector('dialog[open] .guest-mute[aria-pressed="true"]', { timeout: 5000 });
      assert.equal(await page.evaluate(() => localStorage.getItem('morvat.guest-alert.muted')), '1');
      await closeDialog(page);
      const before = await chimes(page);
      await call('1', 'bill');
      await waitForWords(page, 'ترابيزة 1 عايزة الحساب', ONE_POLL_MS);
      await nextRead();
      assert.equal(await chimes(page), before, 'no chime while muted');
    });

    test('without the back end the banner says so and every answer is disabled', async () => {
      const page = rig.shell.page;
      await rig.back.stop();
      try {
        await waitForText(page, 'النداءات والطلبات مش بتوصل من غير نت', 60000);
        await openSheet(page);
        const buttons = await page.evaluate(() =>
          [...document.querySelectorAll('dialog[open] .guest-card button, dialog[open] .guest-call button')].map(
            (b) => (b as HTMLButtonElement).disabled,
          ),
        );
        assert.ok(buttons.length >= 3, 'the sheet still shows what it had');
        assert.ok(buttons.every(Boolean), 'every answer disabled');
        await closeDialog(page);
      } finally {
        await rig.back.listen(rig.back.port);
      }
      await page.waitForFunction(() => !document.querySelector('.guest-offline-chip'), { timeout: 90000 });
    });

    test('a 403 on the activity read stops the poll', async () => {
      const page = rig.shell.page;
      // Switched on and counted in one step: a read the back end logs after the count is answered
      // 403 (the log entry and the check are one synchronous step of the back end in this process).
      // Through the hook, a read in flight could be refused before the count and counted as an
      // earlier one, and the wait below would never end.
      rig.dev.state.guest.forbidden = true;
      try {
        const reads = activityReads();
        await waitFor(async () => activityReads() > reads, 'the forbidden read', 2 * ONE_POLL_MS + 50000);
        const stoppedAt = activityReads();
        // Longer than two polls: nothing more is read.
        await sleep(2 * ONE_POLL_MS);
        assert.equal(activityReads(), stoppedAt, 'no further activity reads');
        assert.equal(await page.$('.guest-offline-chip'), null, 'a stopped poll is silent');
      } finally {
        rig.dev.state.guest.forbidden = false;
      }
    });
  });
