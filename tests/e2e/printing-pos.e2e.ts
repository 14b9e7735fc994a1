// Printing from the POS in the real program, as a cashier meets it: the setup wizard's and the
// settings' test prints, a cash sale printed by itself with the drawer pulse after it, a card sale
// without one, the receipt bar's print (sent, refused by the queue, unsure when the print
// service's answer to the document is lost), a receipt the back end issues only after the page
// was reloaded, and the notice after a crash in the middle of a print. Every job lands in the
// private scheduler's capture folder (scripts/with-cups.sh: the suite runs beside it); the program
// reaches the scheduler through a relay that can lose its answers (cups-relay.ts), with a short
// silence limit; the development back end runs in this process.
// Screenshots of the bar's states, of the notice and of a cash sale's printed receipt go to
// build/e2e-screens/printing-pos-*.png.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { testPrintRequest, toPrintPayload } from '../../apps/desktop/src/printing/print-payload.ts';
import { answeredCalls, keepAnsweredCallsOfNewDocuments, waitFor } from './harness.ts';
import { CAPTURE, captured, capturedTitles, jobNumber, newCaptures, pdfInfo, savePdfPicture, schedulerIdle } from './cups-capture.ts';
import { CupsRelay, IPP_OP } from './cups-relay.ts';
import { painted } from './pos-ui.ts';
import { clickButton, clickContaining, hasText, SETUP_TEXT, typeInto, waitForStep, waitForText } from './screen-ui.ts';
import { seed as SEED } from '../../tools/devserver/src/state.ts';

const CUPS_SERVER = process.env.CUPS_SERVER ?? '';
const DRAWER_PULSE = '1b700019fa';
// How long the program waits for a silent print service (20 s in a real till).
const SILENCE_MS = 5_000;

const TEXT = {
  testPrint: 'اطبع تجربة',
  testPrintQueued: 'اتبعتت تجربة الطباعة للطابعة.',
  drawerPulse: 'افتح الدرج بعد طباعة إيصال كاش',
  menuOpen: 'قائمة الجهاز',
  menuSettings: 'الإعدادات',
  lockTitle: 'دخول الكاشير',
  enter: 'ادخل',
  cashierTab: 'الكاشير',
  operationsTab: 'التشغيل',
  openShift: 'افتح الوردية',
  confirm: 'أكّد الطلب',
  card: 'كارت من جهاز البنك',
  paid: 'اتسجل الدفع · إيصال #',
  receiptFailed: 'الإيصال مافتحش',
  print: 'اطبع',
  printAgain: 'اطبع تاني',
  sent: 'اتبعت للطابعة',
  failed: 'اتسجّل إنه ماطبعش',
  mayHavePrinted: 'ماتأكدناش إن الإيصال اتطبع. بص على الطابعة قبل ما تطبعه تاني.',
  ambiguous: (count: number) => `في ${count} إيصال ماتأكدناش إنه اتطبع لما البرنامج اتقفل. لو ماطلعش، اطبعه تاني من «الطلبات».`,
};

interface Job {
  id: string;
  kind: string;
  receipt_id: string | null;
  status: string;
}

const bytes = (file: string) => readFileSync(join(CAPTURE, file));
const isPdf = (file: string) => bytes(file).subarray(0, 5).toString() === '%PDF-';

function cups(tool: 'cupsreject' | 'cupsaccept'): void {
  execFileSync(tool, ['-h', CUPS_SERVER, 'receipt80']);
}

/** How many elements show `text` themselves, not through a child. */
function shown(page: Page, text: string): Promise<number> {
  return page.evaluate(
    (t: string) =>
      [...document.querySelectorAll('body *')].filter((e) => e.textContent?.includes(t) && ![...e.children].some((c) => c.textContent?.includes(t)))
        .length,
    text,
  );
}

/** The bar's text line (number, total, print state). */
function barText(page: Page): Promise<string> {
  return page.evaluate(() => document.querySelector('.receipt-bar .receipt-bar__text')?.textContent ?? '');
}

async function waitForBar(page: Page, text: string, timeout = 30000): Promise<void> {
  await waitFor(async () => (await barText(page)).includes(text), `the receipt bar to say ${text}`, timeout);
}

/** The counter: unlocked with the cashier's PIN when the lock screen shows. */
async function openCounter(page: Page): Promise<void> {
  await page.waitForSelector('.pos:not(.pos-booting) .workspace, .lock-screen', { timeout: 30000 });
  if (await hasText(page, TEXT.lockTitle)) {
    await page.keyboard.type('1234');
    await clickButton(page, TEXT.enter);
    await page.waitForSelector('.pos:not(.pos-booting) .workspace', { timeout: 20000 });
  }
}

/** One product that sells with a single tap, bought and paid: cash in the exact amount, or by card. */
async function sell(page: Page, product: string, method: 'cash' | 'card'): Promise<void> {
  await clickContaining(page, '.grid .product button, .grid button.product', product);
  await clickContaining(page, '.cart-foot button', TEXT.confirm);
  await page.waitForSelector('dialog[open] .collect-action', { timeout: 20000 });
  if (method === 'card') await clickContaining(page, 'dialog[open] .choice button', TEXT.card);
  await page.waitForSelector('dialog[open] .collect-action:not([disabled])', { timeout: 20000 });
  await page.evaluate(() => (document.querySelector('dialog[open] .collect-action') as HTMLButtonElement).click());
  await page.waitForFunction(() => !document.querySelector('dialog[open] .payment-sheet'), { timeout: 30000 });
}

if (!CAPTURE) {
  test('printing from the POS', { skip: 'run me with scripts/with-cups.sh' }, () => undefined);
} else if (insideKeyring('printing from the POS, inside a private keyring', import.meta.url))
  describe('printing from the POS', () => {
    const relay = new CupsRelay(CUPS_SERVER);
    before(() => relay.ready);
    after(() => relay.close());
    const rig = usePosRig({ CUPS_SERVER: relay.path, MORVAT_CUPS_SILENCE_MS: String(SILENCE_MS) });
    // A product that sells with one tap.
    let product = '';

    const jobs = async () => (await rig.shell.invoke('print_jobs_list', { limit: 50 })).value as Job[];
    const attemptsOf = (receiptId: string) => rig.dev.state.printAttempts.filter((a) => a.receipt_id === receiptId);
    const lastReceiptId = () => [...rig.dev.state.receipts.values()].at(-1)!.id;
    /** What came out since `before`, made complete by a test print after it: the worker prints in order. */
    const drain = async (before: string[]): Promise<string[]> => {
      const id = crypto.randomUUID();
      const payload = toPrintPayload(testPrintRequest(null, new Date()));
      const queued = await rig.shell.invoke('print_enqueue_test', { job_id: id, payload });
      assert.ok(queued.ok, JSON.stringify(queued.value));
      await waitFor(async () => (await jobs()).some((j) => j.id === id && j.status === 'dispatched'), 'the drain job');
      await schedulerIdle();
      return captured()
        .filter((f) => !before.includes(f))
        .sort((a, b) => jobNumber(a) - jobNumber(b));
    };

    test('a test print from setup and from the settings, one page each', async () => {
      const page = rig.shell.page;
      await clickButton(page, SETUP_TEXT.continue, 'body', 30000);
      await waitForStep(page, SETUP_TEXT.stepSignIn);
      await typeInto(page, SETUP_TEXT.email, SEED.owner.email);
      await typeInto(page, SETUP_TEXT.password, SEED.owner.password);
      await clickButton(page, SETUP_TEXT.signIn);
      await waitForStep(page, SETUP_TEXT.stepRegister);
      await typeInto(page, SETUP_TEXT.deviceLabel, 'كاشير الطباعة');
      await clickButton(page, SETUP_TEXT.register);
      await waitForStep(page, SETUP_TEXT.stepPrinter, 30000);

      // The printer step: the receipt printer, the drawer pulse, a test print.
      await page.waitForSelector('select[id$="-printer"] option[value="receipt80"]', { timeout: 20000 });
      await page.select('select[id$="-printer"]', 'receipt80');
      await clickContaining(page, 'label.native-toggle', TEXT.drawerPulse);
      let before = captured();
      await clickButton(page, TEXT.testPrint);
      await waitForText(page, TEXT.testPrintQueued, 30000);
      let [file] = await newCaptures(before, 1, 60000);
      assert.ok(isPdf(file!), file);
      assert.equal(pdfInfo(file!).pages, 1);
      await clickButton(page, SETUP_TEXT.continue);
      await clickButton(page, SETUP_TEXT.openPos, 'body', 30000);
      await openCounter(page);

      // The device menu's settings: "print a test" saves, then prints.
      await page.evaluate((label: string) => (document.querySelector(`button[aria-label="${label}"]`) as HTMLButtonElement).click(), TEXT.menuOpen);
      await clickButton(page, TEXT.menuSettings, 'dialog[open]');
      before = captured();
      await clickButton(page, TEXT.testPrint, 'dialog[open]');
      await waitForText(page, TEXT.testPrintQueued, 30000);
      [file] = await newCaptures(before, 1, 60000);
      assert.ok(isPdf(file!));
      assert.equal(pdfInfo(file!).pages, 1);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('dialog[open]'), { timeout: 10000 });
    });

    test('a cash sale prints by itself, then opens the drawer; a card sale prints without; each attempt reaches the back end once', async () => {
      const page = rig.shell.page;
      const state = (await rig.shell.invoke('app_state')).value as { activation: { branch_id: string } };
      const boot = (await rig.shell.invoke('store_meta_get', { key: `bootstrap:${state.activation.branch_id}` })).value as {
        catalog: { products: { name: string; available: boolean; modifier_group_ids: string[]; variants: { active: boolean }[] }[] };
      };
      product = boot.catalog.products.find(
        (p) => p.available && p.variants.filter((v) => v.active).length === 1 && p.modifier_group_ids.length === 0,
      )!.name;
      await clickButton(page, TEXT.operationsTab, '.rail');
      await clickButton(page, TEXT.openShift);
      await page.waitForFunction(() => document.querySelector('.shift-state .dot.is-open') !== null, { timeout: 20000 });
      await clickButton(page, TEXT.cashierTab, '.rail');
      await page.evaluate(() => (document.querySelector('.print-toggle:not(.is-on)') as HTMLButtonElement).click());
      await page.waitForSelector('.print-toggle.is-on');

      let before = captured();
      await sell(page, product, 'cash');
      await waitForBar(page, TEXT.paid);
      const [receiptPdf, pulse] = await newCaptures(before, 2, 60000);
      assert.ok(isPdf(receiptPdf!), receiptPdf);
      assert.equal(bytes(pulse!).toString('hex'), DRAWER_PULSE);
      savePdfPicture(receiptPdf!, 'printing-pos-cash-receipt');
      const cashReceipt = lastReceiptId();
      await waitFor(() => attemptsOf(cashReceipt).length > 0, 'the print attempt at the back end');

      before = captured();
      await sell(page, product, 'card');
      await waitFor(() => lastReceiptId() !== cashReceipt, 'the card sale receipt');
      const cardReceipt = lastReceiptId();
      // The card sale's own job first: a drain queued before its receipt is attached would print first.
      await waitFor(async () => (await jobs()).some((j) => j.receipt_id === cardReceipt && j.status === 'dispatched'), 'the card receipt printed');
      const files = await drain(before);
      assert.equal(files.length, 2, `the receipt and the drain job only: ${files.join()}`);
      assert.ok(files.every(isPdf), 'no drawer pulse after a card sale');
      // The page reports an attempt to the back end, then marks it reported in the store. Every
      // print that ended before the drain job did (the worker prints in order), so once the store
      // lists no unreported attempt, a second attempt for either receipt would be at the back end.
      await waitFor(
        async () => ((await rig.shell.invoke('print_attempts_unreported', {})).value as unknown[]).length === 0,
        'every ended print reported',
      );
      for (const receiptId of [cashReceipt, cardReceipt]) {
        const attempts = attemptsOf(receiptId);
        assert.equal(attempts.length, 1, JSON.stringify(attempts));
        assert.equal(attempts[0]!.outcome, 'printed');
        const job = (await jobs()).find((j) => j.receipt_id === receiptId && j.kind === 'auto');
        assert.equal(attempts[0]!.command_id, job?.id, 'the job id is the command id');
      }
    });

    test('the bar: sent, unsure when the answer to the document is lost (printed or not), refused by the queue', async () => {
      const page = rig.shell.page;
      const receiptId = lastReceiptId();
      const paperFor = (jobId: string) => [...capturedTitles().values()].filter((t) => t.endsWith(jobId)).length;
      /**
       * Prints the bar's receipt again and answers its job once the bar says `state`, which it says
       * once. Each print here ends in another state than the one before it, so the bar's text is
       * this print's answer.
       */
      const printFromBar = async (state: string, button = TEXT.printAgain): Promise<Job> => {
        const known = new Set((await jobs()).map((j) => j.id));
        await clickButton(page, button, '.receipt-bar');
        await waitForBar(page, state);
        assert.equal(await shown(page, state), 1);
        const job = (await jobs()).find((j) => !known.has(j.id) && j.kind === 'manual');
        assert.ok(job && job.receipt_id === receiptId, JSON.stringify(job));
        return job;
      };
      const before = captured();
      const sent = await printFromBar(TEXT.sent, TEXT.print);
      await waitFor(() => paperFor(sent.id) === 1, 'the print on paper', 30000);
      await rig.shell.screenshot('printing-pos-bar-sent');

      // The service takes the document and prints it, and its answer never comes: the program
      // cannot know the paper is out, and says so.
      relay.loseAnswers({ from: IPP_OP.sendDocument, swallow: false });
      const heldPrinted = await printFromBar(TEXT.mayHavePrinted);
      relay.loseAnswers(null);
      await rig.shell.screenshot('printing-pos-bar-unsure');
      await waitFor(() => paperFor(heldPrinted.id) === 1, 'the held print on paper', 30000);

      cups('cupsreject');
      let refused: Job;
      try {
        refused = await printFromBar(TEXT.failed);
      } finally {
        cups('cupsaccept');
      }
      await rig.shell.screenshot('printing-pos-bar-failed');

      // The document never reaches the service either: the same unknown, and no paper.
      relay.loseAnswers({ from: IPP_OP.sendDocument, swallow: true });
      const swallowed = await printFromBar(TEXT.mayHavePrinted);
      relay.loseAnswers(null);
      // Its job was made and waits for a document that never comes.
      execFileSync('cancel', ['-h', CUPS_SERVER, '-a']);

      // Each unsure print was the print service's silence, not the worker's limit.
      for (const job of [heldPrinted, swallowed]) {
        assert.match(rig.shell.log(), new RegExp(`print job ${job.id} interrupted \\(PRINT_FAILED\\): the print service did not answer after the document was sent`));
      }
      const printed = [sent, heldPrinted, refused, swallowed];
      const files = await drain(before);
      assert.deepEqual(printed.map((j) => paperFor(j.id)), [1, 1, 0, 0], `paper: ${files.join()}`);
      const statuses = await jobs();
      assert.deepEqual(
        printed.map((j) => statuses.find((k) => k.id === j.id)?.status),
        ['dispatched', 'ambiguous', 'failed', 'ambiguous'],
      );
      // Each attempt reaches the back end's print log once, as printed only when the service said so.
      const outcomes = () => printed.map((j) => attemptsOf(receiptId).filter((a) => a.command_id === j.id).map((a) => a.outcome));
      await waitFor(() => outcomes().every((o) => o.length > 0), 'the four attempts at the back end');
      assert.deepEqual(outcomes(), [['printed'], ['failed'], ['failed'], ['failed']]);
    });

    test('a reload while the receipt is awaited still prints it once the back end issues it', async () => {
      let page = rig.shell.page;
      assert.equal(await rig.back.hook('/__test/receipts', { held: true }), 204);
      const before = captured();
      await sell(page, product, 'cash');
      await waitForBar(page, TEXT.receiptFailed, 60000);
      let waiting: Job | undefined;
      await waitFor(async () => {
        waiting = (await jobs()).find((j) => j.kind === 'auto' && j.status === 'awaiting_receipt');
        return waiting !== undefined;
      }, 'the automatic job awaiting its receipt');

      await page.reload();
      page = rig.shell.page;
      await openCounter(page);
      assert.equal(await rig.back.hook('/__test/receipts', { held: false }), 204);
      const [receiptPdf, pulse] = await newCaptures(before, 2, 90000);
      assert.ok(isPdf(receiptPdf!));
      assert.equal(bytes(pulse!).toString('hex'), DRAWER_PULSE);
      const job = (await jobs()).find((j) => j.id === waiting!.id);
      assert.equal(job?.status, 'dispatched');
    });

    test('after a crash in the middle of a print, the notice says one receipt, once', async () => {
      let page = rig.shell.page;
      await schedulerIdle();
      // The document goes out and its answer is held: the program is killed while it waits.
      const documents = relay.seen(IPP_OP.sendDocument);
      relay.loseAnswers({ from: IPP_OP.sendDocument, swallow: false });
      let cut: Job | undefined;
      try {
        await sell(page, product, 'cash');
        await waitFor(() => relay.seen(IPP_OP.sendDocument) > documents, 'the sale sent to the print service', 60000);
        cut = (await jobs()).find((j) => j.status === 'printing');
        assert.ok(cut, 'the sale printing');
        rig.shell.proc.kill('SIGKILL');
        await rig.shell.exited;
      } finally {
        relay.loseAnswers(null);
      }
      const notice = TEXT.ambiguous(1);
      const notices = () =>
        page.evaluate((t: string) => [...document.querySelectorAll('.shell-notices .notice')].filter((n) => n.textContent?.includes(t)).length, notice);

      page = await rig.start();
      await openCounter(page);
      await waitFor(async () => (await notices()) > 0, 'the ambiguous-print notice', 30000);
      // The notice comes from the page's take of the recovery at its start. Ours, after it, finds
      // nothing left, so no later take can bring another; two painted frames later, whatever the
      // page's answer brought shows.
      assert.deepEqual(((await rig.shell.invoke('print_recovery_take', {})).value as { ambiguous: unknown[] }).ambiguous, []);
      await painted(page);
      assert.equal(await notices(), 1);
      await rig.shell.screenshot('printing-pos-ambiguous-notice');
      // Its attempt is reported at the start, as not printed, under its job id.
      await waitFor(() => rig.dev.state.printAttempts.some((a) => a.command_id === cut!.id), 'the cut-off attempt at the back end');
      assert.deepEqual(
        rig.dev.state.printAttempts.filter((a) => a.command_id === cut!.id).map((a) => a.outcome),
        ['failed'],
      );

      // Told once per opening of the store: a reload does not bring it back. The reloaded page
      // takes the recovery at its start; two painted frames after its answer, a notice it
      // brought would show.
      await keepAnsweredCallsOfNewDocuments(page, 'print_recovery_take');
      await page.reload();
      page = rig.shell.page;
      await openCounter(page);
      await waitFor(async () => (await answeredCalls(page, 'print_recovery_take')).length > 0, 'the reloaded page to take the recovery');
      await painted(page);
      assert.equal(await notices(), 0);
    });
  });
