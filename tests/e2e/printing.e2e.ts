// Printing end to end: the real program, its hidden print window and print worker, the private
// CUPS scheduler of scripts/with-cups.sh (the suite runs inside it) and its capture backend,
// which writes each job's bytes to {queue}-{job}.bin.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { ROOT, invokeIn, startShell, tempRoot, waitFor, writeActivation, type Shell } from './harness.ts';
import { CAPTURE, captured, capturedTitles, newCaptures, pdfInfo, savePdfPicture, schedulerIdle } from './cups-capture.ts';
import { CupsRelay, IPP_OP } from './cups-relay.ts';
import { painted } from './pos-ui.ts';
import { salePayload, testSlip } from './print-payloads.ts';

const CUPS_SERVER = process.env.CUPS_SERVER ?? '';
const CUPSD_PID = Number(process.env.MORVAT_CUPSD_PID ?? 0);
const CLI = join(ROOT, 'build/bin/morvat-pos-cli');
const DRAWER_PULSE = '1b700019fa';
const FINAL = ['dispatched', 'failed', 'ambiguous', 'expired', 'cancelled'];

let nextJob = 1;
const newJobId = () => `6f1c2a34-0000-4000-8000-${String(nextJob++).padStart(12, '0')}`;

function settingsFile(appDir: string, printer: string | null, paper = '80', drawerPulse = true): void {
  mkdirSync(appDir, { recursive: true });
  writeFileSync(
    join(appDir, 'settings.json'),
    JSON.stringify({ printer_name: printer, paper, drawer_pulse: drawerPulse, autostart: false, kiosk: false, language: 'ar' }, null, 2),
  );
}

/** The first capture file that came after `before`. */
async function newCapture(before: string[]): Promise<string> {
  const [file] = await newCaptures(before, 1);
  assert.ok(file !== undefined);
  return file;
}

const mmToPt = (mm: number) => (mm * 72) / 25.4;

function lp(tool: string, queue: string): void {
  execFileSync(tool, ['-h', CUPS_SERVER, queue]);
}

async function must(shell: Shell, name: string, args: unknown): Promise<Record<string, unknown>> {
  const r = await shell.invoke(name, args);
  assert.equal(r.ok, true, `${name}: ${JSON.stringify(r.value)}`);
  return r.value as Record<string, unknown>;
}

/** The job once it has reached a final status. */
async function finished(shell: Shell, jobId: string, timeout = 60000): Promise<Record<string, unknown>> {
  let job: Record<string, unknown> = {};
  await waitFor(async () => {
    job = await must(shell, 'print_job_get', { job_id: jobId });
    return FINAL.includes(job.status as string);
  }, `job ${jobId} to end`, timeout);
  return job;
}

async function testPrint(shell: Shell, payload: unknown = testSlip()): Promise<Record<string, unknown>> {
  const id = newJobId();
  await must(shell, 'print_enqueue_test', { job_id: id, payload });
  return finished(shell, id);
}

async function setSettings(shell: Shell, printer: string | null, paper: string, drawerPulse: boolean): Promise<void> {
  await must(shell, 'settings_set', {
    settings: { printer, paper, drawer_pulse: drawerPulse, autostart: false, kiosk: false, language: 'ar' },
  });
}

async function printPage(shell: Shell): Promise<Page> {
  let found: Page | undefined;
  await waitFor(async () => {
    for (const target of shell.browser.targets()) {
      if (target.url().startsWith('morvat://localhost/print.html')) found = (await target.page()) ?? undefined;
    }
    return found !== undefined;
  }, 'the print window page');
  return found as Page;
}

/**
 * The program on `appDir`, its phase timings (MORVAT_PRINT_TIMINGS) in `timings`, printing
 * through `server` (the private scheduler unless given).
 */
async function startPrinting(appDir: string, timings = join(appDir, '..', 'timings'), server = CUPS_SERVER): Promise<Shell> {
  return startShell({ appDir, env: { CUPS_SERVER: server, MORVAT_PRINT_TIMINGS: timings } });
}

/** How many prints have noted phase `phase` in the timings file so far. */
function phases(timings: string, phase: string): number {
  return existsSync(timings) ? readFileSync(timings, 'utf8').split('\n').filter((line) => line.startsWith(`${phase} `)).length : 0;
}

/** Prints a test slip and waits until the spooler has written out every job it holds. */
async function drain(shell: Shell): Promise<void> {
  const job = await testPrint(shell);
  assert.equal(job.status, 'dispatched', JSON.stringify(job));
  await schedulerIdle();
}

describe('printing through the private scheduler', { skip: CAPTURE === '' && 'run me with scripts/with-cups.sh' }, () => {
  let root: string;
  let shell: Shell;
  before(async () => {
    root = tempRoot();
    writeActivation(join(root, 'app'));
    settingsFile(join(root, 'app'), 'receipt80');
    shell = await startPrinting(join(root, 'app'));
  });
  after(async () => {
    await shell.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test('a test print lands as one 80 mm PDF page as tall as its slip', async () => {
    const before = captured();
    const job = await testPrint(shell);
    assert.equal(job.status, 'dispatched', JSON.stringify(job));
    const file = await newCapture(before);
    assert.match(file, /^receipt80-\d+\.bin$/);
    assert.equal(readFileSync(join(CAPTURE, file)).subarray(0, 5).toString(), '%PDF-');
    const info = pdfInfo(file);
    assert.ok(Math.abs(info.width - 226.8) <= 0.5, `width ${info.width}`);
    assert.ok(info.height >= mmToPt(35) - 0.5, `height ${info.height}`);
    assert.equal(info.pages, 1);
    savePdfPicture(file, 'printing-test-slip');
  });

  test('58 mm paper and three copies: three pages of 58 mm', async () => {
    await setSettings(shell, 'receipt58', '58', true);
    const before = captured();
    const id = newJobId();
    await must(shell, 'print_enqueue_manual', { job_id: id, receipt_id: 'r-17', copies: 3, payload: salePayload(3) });
    const job = await finished(shell, id);
    assert.equal(job.status, 'dispatched', JSON.stringify(job));
    const file = await newCapture(before);
    assert.match(file, /^receipt58-/);
    const info = pdfInfo(file);
    assert.ok(Math.abs(info.width - 164.4) <= 0.5, `width ${info.width}`);
    assert.equal(info.pages, 3);
    savePdfPicture(file, 'printing-sale-58');
    await setSettings(shell, 'receipt80', '80', true);
  });

  test('an automatic receipt that opens the drawer: the PDF, then the five pulse bytes', async () => {
    const sale = async (openDrawer: boolean): Promise<Record<string, unknown>> => {
      const id = newJobId();
      await must(shell, 'print_enqueue_auto', { job_id: id, settlement_id: `s-${id}`, copies: 1, context: {} });
      await must(shell, 'print_attach_receipt', { job_id: id, receipt_id: `r-${id}`, payload: salePayload(), open_drawer: openDrawer });
      const job = await finished(shell, id);
      assert.equal(job.status, 'dispatched', JSON.stringify(job));
      return job;
    };
    let before = captured();
    await sale(true);
    const [pdf, pulse] = await newCaptures(before, 2);
    assert.ok(pdf !== undefined && pulse !== undefined);
    assert.equal(readFileSync(join(CAPTURE, pdf)).subarray(0, 5).toString(), '%PDF-');
    assert.equal(readFileSync(join(CAPTURE, pulse)).toString('hex'), DRAWER_PULSE);

    // No pulse when the job does not ask for one, nor when the setting is off.
    before = captured();
    await sale(false);
    await setSettings(shell, 'receipt80', '80', false);
    await sale(true);
    await setSettings(shell, 'receipt80', '80', true);
    await drain(shell);
    const files = captured().filter((f) => !before.includes(f));
    assert.equal(files.length, 3, files.join());
    for (const f of files) assert.equal(readFileSync(join(CAPTURE, f)).subarray(0, 5).toString(), '%PDF-');
  });

  test('no printer, a rejecting queue and a bad payload fail the job with their codes', async () => {
    const before = captured();
    await setSettings(shell, null, '80', true);
    let job = await testPrint(shell);
    assert.deepEqual([job.status, job.error_code], ['failed', 'NO_PRINTER']);

    await setSettings(shell, 'receipt80', '80', true);
    lp('cupsreject', 'receipt80');
    try {
      job = await testPrint(shell);
      assert.deepEqual([job.status, job.error_code], ['failed', 'PRINTER_UNAVAILABLE']);
    } finally {
      lp('cupsaccept', 'receipt80');
    }

    job = await testPrint(shell, { receipt: {} });
    assert.deepEqual([job.status, job.error_code], ['failed', 'RENDER_FAILED']);
    await drain(shell);
    assert.equal(captured().length, before.length + 1, 'nothing came out for the failed jobs');
    assert.match(shell.log(), /print job [0-9a-f-]+ failed \(PRINTER_UNAVAILABLE\): the printer is not available/);
  });

  test('a backend that fails after the spooler took the job: dispatched, and the next job goes on', async () => {
    execFileSync('lpadmin', ['-h', CUPS_SERVER, '-p', 'receipt80', '-v', 'capture:/nonexistent-folder']);
    try {
      for (let i = 0; i < 2; i++) {
        const job = await testPrint(shell);
        assert.equal(job.status, 'dispatched', JSON.stringify(job));
      }
    } finally {
      execFileSync('cancel', ['-h', CUPS_SERVER, '-a', 'receipt80']);
      execFileSync('lpadmin', ['-h', CUPS_SERVER, '-p', 'receipt80', '-v', `capture:${CAPTURE}`]);
      lp('cupsenable', 'receipt80');
    }
  });

  test('the print window: a hidden 420 x 900 page that never has the focus, stays home and opens nothing', async () => {
    const page = await printPage(shell);
    const facts = await page.evaluate(() => ({
      width: innerWidth,
      height: innerHeight,
      focused: document.hasFocus(),
      title: document.title,
    }));
    assert.deepEqual(facts, { width: 420, height: 900, focused: false, title: 'Morvat' });
    const targets = shell.browser.targets().length;
    // Apart: a window.open in the same task as the navigation gets no window at all.
    await page.evaluate(() => {
      location.href = 'https://example.com/';
    });
    const asked = await page.evaluate(() => {
      const popup = window.open('morvat://localhost/index.html', '_blank');
      (globalThis as Record<string, unknown>).__popup = popup;
      return popup !== null && !popup.closed;
    });
    assert.ok(asked, 'the engine hands the window.open to the shell');
    // The shell hears the page's requests in the order the page made them: once the window it
    // asked for last has been turned down (its handle closes), the navigation before it has been
    // decided too. One let through would have reset the page's listening: the test print below
    // would never be fed.
    await page.waitForFunction(() => ((globalThis as Record<string, unknown>).__popup as Window).closed);
    assert.equal(shell.browser.targets().length, targets);
    assert.equal(page.url(), 'morvat://localhost/print.html');
    assert.doesNotMatch(shell.log(), /blocked navigation/);
    assert.equal(shell.log().match(/print window created \(hidden\)/g)?.length, 1);
    // Still the page that renders.
    assert.equal((await testPrint(shell)).status, 'dispatched');
  });

  test('a new document in the print window is fed only once it listens again', async () => {
    const page = await printPage(shell);
    // The raster mode's page listens to no render requests.
    await page.goto('morvat://localhost/print.html?mode=raster');
    const id = newJobId();
    await must(shell, 'print_enqueue_test', { job_id: id, payload: testSlip() });
    assert.equal((await must(shell, 'print_job_get', { job_id: id })).status, 'queued');
    await page.goto('morvat://localhost/print.html');
    // The worker leaves no mark of a cycle that finds the page deaf, so its end tells: a job
    // claimed while the raster page was up would have had its render sent to a page that never
    // answers, and would end failed (RENDER_TIMEOUT), not dispatched.
    assert.equal((await finished(shell, id)).status, 'dispatched');
  });

  test('an answer for a job that has ended is refused', async () => {
    const job = await testPrint(shell);
    assert.equal(job.status, 'dispatched');
    const page = await printPage(shell);
    const late = await invokeIn(page, 'print_window_ready', { job_id: job.id, content_height_mm: 80 });
    assert.deepEqual(late, { ok: false, value: { code: 'NOT_FOUND', message: 'no print job is waiting for this render' } });
  });

  // Last here: it ends this program and leaves the suite's teardown a new one on the same folder.
  test('a close while the print service is frozen ends the program; a start meanwhile waits and opens its window', async () => {
    await drain(shell);
    const appDir = join(root, 'app');
    const timings = join(root, 'timings');
    rmSync(timings, { force: true });
    const before = captured();
    const stuck = newJobId();
    const first = shell;
    let exitedAt = 0;
    void first.exited.then(() => (exitedAt = Date.now()));
    let next: Promise<Shell> | undefined;
    let closedAt = 0;
    process.kill(CUPSD_PID, 'SIGSTOP');
    try {
      await must(first, 'print_enqueue_test', { job_id: stuck, payload: testSlip() });
      // Rendered, made into a PDF and handed to the stopped scheduler.
      await waitFor(() => phases(timings, 'pdf') > 0, 'the PDF', 60000);
      assert.equal((await must(first, 'print_job_get', { job_id: stuck })).status, 'printing');
      closedAt = Date.now();
      first.requestClose();
      // Started at once, while the first one is still ending.
      next = startPrinting(appDir);
      next.catch(() => undefined);
      assert.equal(await first.exited, 0);
    } finally {
      process.kill(CUPSD_PID, 'SIGCONT');
    }
    assert.ok(exitedAt - closedAt < 10000, `ended ${exitedAt - closedAt} ms after the close`);
    assert.match(first.log(), /exit: a print submission did not end within 3 s; ending without waiting/);
    shell = await next;  // its window is up: the suite's teardown stops it

    assert.equal((await must(shell, 'print_job_get', { job_id: stuck })).status, 'ambiguous');
    const notices = () =>
      shell.page.evaluate(
        () => [...document.querySelectorAll('.shell-notices .notice')].filter((n) => n.textContent?.includes('ماتأكدناش')).length,
      );
    await waitFor(async () => (await notices()) > 0, 'the ambiguous-print notice', 30000);
    // The notice comes from the page's take of the recovery at its start. Ours, after it, finds
    // nothing left, so no later take can bring another; two painted frames later, whatever the
    // page's answer brought shows.
    assert.deepEqual((await must(shell, 'print_recovery_take', {})).ambiguous, []);
    await painted(shell.page);
    assert.equal(await notices(), 1);
    // The scheduler may finish what it had been handed, once, before the next job; nothing more
    // comes for the job.
    const later = await testPrint(shell);
    assert.equal(later.status, 'dispatched', JSON.stringify(later));
    const titled = (id: string) => {
      const titles = capturedTitles();
      return captured().filter((f) => !before.includes(f) && titles.get(f.replace(/\.[^.]+$/, ''))?.endsWith(id));
    };
    // The stuck job's request reached the scheduler before the later job's, on the same queue:
    // whatever it could put on paper is out before the later job's paper.
    await waitFor(() => titled(later.id as string).length === 1, 'the later job on paper', 30000);
    assert.ok(titled(stuck).length <= 1, titled(stuck).join());
    assert.equal((await must(shell, 'print_job_get', { job_id: stuck })).status, 'ambiguous');
    // A job the frozen scheduler made but never got the document for would stay listed.
    execFileSync('cancel', ['-h', CUPS_SERVER, '-a', 'receipt80']);
  });
});

describe('a print cut off by a crash is never printed again', { skip: CAPTURE === '' && 'run me with scripts/with-cups.sh' }, () => {
  test('SIGKILL while printing: ambiguous once, no paper for it, the next job prints', async () => {
    const root = tempRoot();
    const appDir = join(root, 'app');
    writeActivation(appDir);
    settingsFile(appDir, 'receipt80');
    // The first program reaches the scheduler through a relay that counts its requests.
    const relay = new CupsRelay(CUPS_SERVER);
    await relay.ready;
    let shell = await startPrinting(appDir, join(root, 'timings'), relay.path);
    const before = captured();
    const stuck = newJobId();
    process.kill(CUPSD_PID, 'SIGSTOP');
    try {
      await must(shell, 'print_enqueue_test', { job_id: stuck, payload: testSlip() });
      // Rendered, made into a PDF, and its job asked of the stopped scheduler: the program waits
      // for an answer that cannot come.
      await waitFor(() => relay.seen(IPP_OP.createJob) > 0, 'the job asked of the scheduler', 60000);
      assert.equal((await must(shell, 'print_job_get', { job_id: stuck })).status, 'printing');
      shell.proc.kill('SIGKILL');
      await shell.exited;
    } finally {
      process.kill(CUPSD_PID, 'SIGCONT');
      await relay.close();
    }
    // A job queued while the program is down prints once its print page listens.
    const queued = newJobId();
    execFileSync(CLI, ['--root', appDir, 'invoke', 'print_enqueue_test', JSON.stringify({ job_id: queued, payload: testSlip() })]);

    shell = await startPrinting(appDir);
    try {
      // The opening of the store made it ambiguous; the page took that news at its start.
      assert.equal((await must(shell, 'print_job_get', { job_id: stuck })).status, 'ambiguous');
      const job = await finished(shell, queued);
      assert.equal(job.status, 'dispatched', JSON.stringify(job));
      // The later job went through the same queue after the stuck one reached it, and the
      // worker takes the oldest job first: any paper of the stuck job is out before the later
      // job's, and the stuck job's status shows it never went back to the queue.
      const files = await newCaptures(before, 1);
      assert.deepEqual(captured().filter((f) => !before.includes(f)), files, 'only the later job came out');
      assert.equal((await must(shell, 'print_job_get', { job_id: stuck })).status, 'ambiguous');
      assert.deepEqual((await must(shell, 'print_recovery_take', {})).ambiguous, []);
    } finally {
      await shell.stop();
      rmSync(root, { recursive: true, force: true });
      // The job the frozen scheduler made for the stuck print never gets its document and would
      // stay listed.
      execFileSync('cancel', ['-h', CUPS_SERVER, '-a', 'receipt80']);
    }
  });
});

describe('a print that never ended', { skip: CAPTURE === '' && 'run me with scripts/with-cups.sh' }, () => {
  test('its window is replaced before anything else is rendered, and its page never reaches the printer', async () => {
    const root = tempRoot();
    const appDir = join(root, 'app');
    writeActivation(appDir);
    settingsFile(appDir, 'receipt80');
    // The worker gives up on every print at once: a long slip is still being made into a PDF.
    const timings = join(root, 'timings');
    const shell = await startShell({ appDir, env: { CUPS_SERVER, MORVAT_PRINT_TIMEOUT_MS: '1', MORVAT_PRINT_TIMINGS: timings } });
    const before = captured();
    try {
      const long = newJobId();
      const lines = Array.from({ length: 120 }, (_, i) => ({
        id: `l${i}`, status: 'active', quantity: 1, product_name: `صنف رقم ${i}`, variant_name: 'عادي', modifiers: [], note: null, line_total_minor: 100,
      }));
      const payload = { ...salePayload(5), orders: [{ order_number: 9, lines }] };
      await must(shell, 'print_enqueue_manual', { job_id: long, receipt_id: 'r-long', copies: 5, payload });
      const short = newJobId();
      await must(shell, 'print_enqueue_test', { job_id: short, payload: testSlip() });
      assert.equal((await finished(shell, long)).status, 'ambiguous');
      assert.equal((await finished(shell, short)).status, 'ambiguous');
      await waitFor(() => /print window replaced: its last print did not end/.test(shell.log()), 'the window replaced');
      assert.ok((shell.log().match(/print window created \(hidden\)/g)?.length ?? 0) >= 2);
      // Both pages end in a PDF made, or in one dropped with the window it was asked of; only a
      // made one goes on to the scheduler, and the program's exit waits for what it sends. Once
      // the scheduler is idle after that, every page of these jobs that could come out is out.
      await waitFor(() => phases(timings, 'pdf') === 2, 'both PDFs to end', 60000);
      await shell.stop();
      assert.doesNotMatch(shell.log(), /exit: .* did not end within/);
      await schedulerIdle();
      // Whatever came out is the short slip alone, from a window of its own.
      for (const f of captured().filter((f) => !before.includes(f))) assert.equal(pdfInfo(f).pages, 1, f);
    } finally {
      await shell.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
