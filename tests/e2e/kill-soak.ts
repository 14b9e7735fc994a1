// Kill soak of the whole program (scripts/kill-soak.sh): the test build runs offscreen on one
// app folder; each round drives its page over DevTools (outbox batches and print jobs, every
// answer that arrives recorded), then SIGKILLs it: in odd rounds at a random moment, in the
// others at a chosen point (right after an answer; while a job is printing). The next start
// must hold exactly what was acknowledged:
//   lost          an acknowledged command or print job missing, or stored with another
//                 sequence number; a batch stored in part (a batch is all or nothing); a job
//                 the store calls dispatched of which no paper came out
//   duplicated    a command id or a sequence number stored twice, or a print job listed twice
//   printed twice one print job's id in the titles of two spooled jobs
// A batch whose answer never came is sent again, with its command ids, in the next round: the
// store must answer with the stored entries and write nothing twice.
// With a capture folder (MORVAT_CUPS_CAPTURE, set by scripts/with-cups.sh) the printed jobs are
// counted from the captured jobs' titles, which carry the print job's id.
// Usage: node --import tsx tests/e2e/kill-soak.ts [--rounds N] [--seed S]
import { randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CAPTURE, capturedTitles } from './cups-capture.ts';
import { sleep, startShell, tempRoot, TEST_DEVICE_ID, waitFor, writeActivation, type Shell } from './harness.ts';
import { salePayload, testSlip } from './print-payloads.ts';

const BRANCH = '0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d'; // writeActivation's branch

function option(name: string, fallback: number): number {
  const i = process.argv.indexOf(name);
  const value = i >= 0 ? Number(process.argv[i + 1]) : fallback;
  if (!Number.isInteger(value) || value < 0) throw new Error(`${name} wants a whole number`);
  return value;
}
const rounds = option('--rounds', 20);
const seed = option('--seed', Date.now() % 2 ** 31);

// mulberry32: the rounds' choices (kill moment, batch sizes) repeat for a seed; the timing of
// the machine does not, so the kill lands where it lands.
let state = seed >>> 0;
function random(): number {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
}
const between = (lo: number, hi: number) => lo + Math.floor(random() * (hi - lo + 1));

interface Input {
  command_id: string;
  command_type: string;
  schema_version: number;
  branch_id: string;
  device_id: string;
  aggregate_id: string | null;
  occurred_at: string;
  payload: unknown;
  wire_bytes: number;
}
interface Item {
  command_id: string;
  seq: number;
}

function newBatch(): Input[] {
  const order = randomUUID();
  return Array.from({ length: between(1, 5) }, (_, i) => ({
    command_id: randomUUID(),
    command_type: i === 0 ? 'order.create_draft' : 'order.add_line',
    schema_version: 1,
    branch_id: BRANCH,
    device_id: TEST_DEVICE_ID,
    aggregate_id: order,
    occurred_at: new Date().toISOString(),
    payload: { line: i, note: 'x'.repeat(between(0, 400)) },
    wire_bytes: 300,
  }));
}

const acked = new Map<string, number>(); // command id -> acknowledged seq
const unanswered: Input[][] = []; // batches sent whose answer never came
const jobsAcked = new Set<string>();
const figures = { acknowledged: 0, lost: 0, duplicated: 0, jobs: 0, printed: 0, printedTwice: 0, ambiguous: 0 };
// Batches whose answer the kill cut off, and how many of them had reached the store anyway.
const cutOff = { batches: 0, stored: 0 };
// Where the kills landed: while a job was printing, and how many ambiguous jobs came out on paper.
const kills = { whilePrinting: 0, ambiguousPrinted: 0, cutDocuments: 0 };
let lastJobs: { id: string; status: string }[] = [];
const faults: string[] = [];

function fault(kind: 'lost' | 'duplicated' | 'printedTwice', text: string) {
  figures[kind] += 1;
  faults.push(`${kind}: ${text}`);
}

async function call(shell: Shell, name: string, args: unknown): Promise<unknown> {
  const r = await shell.invoke(name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.value)}`);
  return r.value;
}

function record(items: Item[]) {
  for (const item of items) {
    const held = acked.get(item.command_id);
    if (held !== undefined && held !== item.seq) fault('duplicated', `${item.command_id} answered with seq ${item.seq}, acknowledged ${held}`);
    if (held === undefined) figures.acknowledged += 1;
    acked.set(item.command_id, item.seq);
  }
}

/** Compares the restarted program's store with every answer that arrived. */
async function check(shell: Shell) {
  const items = (await call(shell, 'store_outbox_list', {})) as Item[];
  const byId = new Map<string, number>();
  const seqs = new Set<number>();
  for (const item of items) {
    if (byId.has(item.command_id)) fault('duplicated', `command ${item.command_id} stored twice`);
    if (seqs.has(item.seq)) fault('duplicated', `seq ${item.seq} stored twice`);
    byId.set(item.command_id, item.seq);
    seqs.add(item.seq);
  }
  for (const [id, seq] of acked) {
    const stored = byId.get(id);
    if (stored === undefined) fault('lost', `acknowledged command ${id} is not stored`);
    else if (stored !== seq) fault('lost', `command ${id} acknowledged with seq ${seq}, stored with ${stored}`);
  }
  for (const batch of unanswered) {
    const present = batch.filter((input) => byId.has(input.command_id)).length;
    if (present !== 0 && present !== batch.length) fault('lost', `a batch of ${batch.length} stored in part (${present})`);
    cutOff.batches += 1;
    if (present === batch.length) cutOff.stored += 1;
  }
  const jobs = (await call(shell, 'print_jobs_list', { limit: 500 })) as { id: string; status: string }[];
  lastJobs = jobs;
  // A job killed while it printed: the store cannot know whether paper came out.
  figures.ambiguous = jobs.filter((job) => job.status === 'ambiguous').length;
  const jobIds = new Set<string>();
  for (const job of jobs) {
    if (jobIds.has(job.id)) fault('duplicated', `print job ${job.id} listed twice`);
    jobIds.add(job.id);
  }
  for (const id of jobsAcked) if (!jobIds.has(id)) fault('lost', `acknowledged print job ${id} is not stored`);
  // Sent again with the same ids: answered from the store, never written twice.
  for (const batch of unanswered.splice(0)) {
    record((await call(shell, 'store_outbox_enqueue_batch', { inputs: batch })) as Item[]);
  }
}

/** Counts paper per print job by the job id in each captured job's title ("Morvat receipt {id}"). */
function countPrinted() {
  const times = new Map<string, number>();
  for (const title of capturedTitles().values()) {
    const id = /^Morvat receipt ([0-9a-f-]{36})$/.exec(title)?.[1];
    if (id) times.set(id, (times.get(id) ?? 0) + 1);
  }
  for (const [id, n] of times) {
    figures.printed += 1;
    if (n > 1) fault('printedTwice', `print job ${id} came out ${n} times`);
  }
  for (const job of lastJobs) {
    if (job.status === 'dispatched' && !times.has(job.id)) fault('lost', `print job ${job.id} is dispatched but nothing came out`);
    if (job.status === 'ambiguous' && times.has(job.id)) kills.ambiguousPrinted += 1;
  }
}

/** Waits until the program has no job left queued or printing (the spooler may still be writing). */
async function drainPrinting(shell: Shell) {
  await waitFor(async () => {
    const jobs = (await call(shell, 'print_jobs_list', { limit: 500 })) as { status: string }[];
    return !jobs.some((job) => job.status === 'queued' || job.status === 'printing');
  }, 'the print queue to empty', 120000);
}

/**
 * Waits until the spooler has printed every whole job: no printer busy for 2 s in a row. A job
 * whose document a kill cut off stays listed as pending without ever printing, so an empty queue
 * is not the sign. Answers how many jobs are left that way.
 */
async function spoolerIdle(): Promise<number> {
  let idleSince = Date.now();
  await waitFor(() => {
    if (/now printing/.test(execFileSync('lpstat', ['-p'], { encoding: 'utf8' }))) idleSince = Date.now();
    return Date.now() - idleSince >= 2000;
  }, 'the spooler to finish', 60000);
  return execFileSync('lpstat', ['-o'], { encoding: 'utf8' }).split('\n').filter((line) => line.trim() !== '').length;
}

/** One round's traffic until the program dies; `onAnswer` is called after every answer, `onJob` with each job sent. */
async function drive(shell: Shell, onAnswer: () => void, onJob: (id: string) => void): Promise<void> {
  const outbox = async () => {
    for (;;) {
      const batch = newBatch();
      unanswered.push(batch);
      let items: Item[];
      try {
        items = (await call(shell, 'store_outbox_enqueue_batch', { inputs: batch })) as Item[];
      } catch {
        return; // the program is gone: the batch stays unanswered
      }
      unanswered.splice(unanswered.indexOf(batch), 1);
      record(items);
      onAnswer();
    }
  };
  const printing = async () => {
    for (;;) {
      const id = randomUUID();
      onJob(id);
      try {
        if (random() < 0.5) {
          await call(shell, 'print_enqueue_test', { job_id: id, payload: testSlip() });
        } else {
          await call(shell, 'print_enqueue_auto', { job_id: id, settlement_id: randomUUID(), copies: 1, context: {} });
          jobsAcked.add(id);
          await call(shell, 'print_attach_receipt', { job_id: id, receipt_id: randomUUID(), payload: salePayload(), open_drawer: false });
        }
      } catch {
        return;
      }
      jobsAcked.add(id);
      figures.jobs = jobsAcked.size;
      onAnswer();
      await sleep(between(20, 200));
    }
  };
  await Promise.all([outbox(), outbox(), printing()]);
}

/**
 * Kills the program while one of the round's jobs is printing: polls the jobs sent so far and,
 * once one reads "printing", waits `delay` ms and kills. A round in which none is seen printing
 * within 10 s is killed then all the same (counted as a random kill).
 */
async function watchPrinting(shell: Shell, sent: string[], alive: () => boolean, delay: number, kill: () => void) {
  const until = Date.now() + 10000;
  while (alive() && Date.now() < until) {
    for (const id of sent.slice(-3)) {
      const r = await shell.invoke('print_job_get', { job_id: id }).catch(() => null);
      if (r?.ok && (r.value as { status: string } | null)?.status === 'printing') {
        await sleep(delay);
        if (alive()) kills.whilePrinting += 1;
        kill();
        return;
      }
    }
    await sleep(5);
  }
  kill();
}

async function main() {
  const root = tempRoot();
  const appDir = join(root, 'app');
  writeActivation(appDir);
  const queue = CAPTURE ? 'receipt80' : 'Till';
  writeFileSync(
    join(appDir, 'settings.json'),
    JSON.stringify({ printer_name: queue, paper: '80', drawer_pulse: false, autostart: false, kiosk: false, language: 'ar' }),
  );
  // No back end: the program's calls go nowhere rather than to a development back end that
  // someone else runs on the default port.
  const env = { MORVAT_API_ORIGIN: 'https://127.0.0.1:9', MORVAT_WEB_ORIGIN: 'https://127.0.0.1:9' };
  const start = async () => {
    const shell = await startShell({ appDir, env, timeout: 60000 });
    // The store opens during start-up: the first list answers once it is open.
    for (let i = 0; ; i++) {
      const r = await shell.invoke('store_outbox_list', {});
      if (r.ok) break;
      if (i > 200) throw new Error(`the store did not open: ${JSON.stringify(r.value)}`);
      await sleep(100);
    }
    return shell;
  };

  try {
    for (let round = 1; round <= rounds; round++) {
      const shell = await start();
      await check(shell);
      // Odd rounds: a random moment; rounds 2, 6, 10...: right after the k-th answer; rounds 4,
      // 8, 12...: while a job is printing (seen printing, then a random few milliseconds on).
      const point = round % 2 === 1 ? 'random' : round % 4 === 2 ? 'answer' : 'printing';
      const answersBeforeKill = between(1, 12);
      const afterPrinting = between(0, 150);
      let answers = 0;
      const alive = () => shell.proc.exitCode === null && shell.proc.signalCode === null;
      const kill = () => {
        if (alive()) shell.proc.kill('SIGKILL');
      };
      let timer: NodeJS.Timeout | undefined;
      if (point === 'random') timer = setTimeout(kill, between(50, 2500));
      const sent: string[] = [];
      const watcher = point === 'printing' ? watchPrinting(shell, sent, alive, afterPrinting, kill) : Promise.resolve();
      await drive(
        shell,
        () => {
          answers += 1;
          if (point === 'answer' && answers === answersBeforeKill) kill(); // right after an answer arrived
        },
        (id) => sent.push(id),
      );
      clearTimeout(timer);
      await watcher;
      await shell.exited;
      shell.browser.disconnect();
    }
    const last = await start();
    await check(last);
    if (CAPTURE) {
      // Every queued job prints before the count: a dispatched job must have come out.
      await drainPrinting(last);
      await check(last);
      await last.stop();
      kills.cutDocuments = await spoolerIdle();
      countPrinted();
    } else {
      await last.stop();
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }

  const captured = CAPTURE !== '';
  const shown = (n: number) => (captured ? String(n) : 'n/a');
  console.log(`rounds ${rounds}, seed ${seed}`);
  console.log(`items acknowledged ${figures.acknowledged}, lost ${figures.lost}, duplicated ${figures.duplicated}`);
  console.log(
    `jobs enqueued ${figures.jobs}, printed ${shown(figures.printed)}, printed twice ${shown(figures.printedTwice)}, ` +
      `ambiguous ${figures.ambiguous}${captured ? ` (${kills.ambiguousPrinted} of them came out once)` : ' (no capture folder: nothing is printed)'}`,
  );
  console.log(
    `kills while a job was printing ${kills.whilePrinting}` +
      (captured ? `; spooled jobs whose document a kill cut off ${kills.cutDocuments} (never printed)` : ''),
  );
  console.log(`batches whose answer a kill cut off ${cutOff.batches} (${cutOff.stored} of them stored), sent again`);
  for (const f of faults) console.log(f);
  process.exit(figures.lost + figures.duplicated + figures.printedTwice === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
