// Benchmark of printing (not a test): the real program and a private CUPS scheduler
// (scripts/bench-print.sh runs this beside one). N test prints one by one, then N queued at
// once; for each, the time from its queueing (created_at) to the spooler taking it (the
// dispatched job's updated_at), p50 and p99, with the shares of the render, the PDF and the
// submission. Prints figures and the ratio of each p99 to the 300 ms target.
// Usage: scripts/bench-print.sh [prints]
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { percentile } from './bench-figures.ts';
import { startShell, tempRoot, waitFor, writeActivation, type Shell } from './harness.ts';
import { testSlip } from './print-payloads.ts';

const TARGET_P99_MS = 300;
const count = Number(process.argv[2] ?? 50);

const median = (xs: number[]) => percentile([...xs].sort((a, b) => a - b), 50);

let nextJob = 1;
const newJobId = () => `7a1c2a34-0000-4000-8000-${String(nextJob++).padStart(12, '0')}`;

async function call(shell: Shell, name: string, args: unknown): Promise<Record<string, unknown>> {
  const r = await shell.invoke(name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.value)}`);
  return r.value as Record<string, unknown>;
}

/** Queues `ids` (all at once, or each after the one before has been taken by the spooler) and
 * answers each one's time from queued to dispatched. */
async function run(shell: Shell, ids: string[], oneByOne: boolean): Promise<number[]> {
  const created = new Map<string, number>();
  const took: number[] = [];
  const settle = async (id: string) => {
    let job: Record<string, unknown> = {};
    await waitFor(async () => {
      job = await call(shell, 'print_job_get', { job_id: id });
      return !['queued', 'printing'].includes(job.status as string);
    }, `job ${id}`, 120000);
    if (job.status !== 'dispatched') throw new Error(`job ${id} ended ${job.status} ${job.error_code}`);
    took.push((job.updated_at as number) - (created.get(id) as number));
  };
  if (oneByOne) {
    for (const id of ids) {
      const job = await call(shell, 'print_enqueue_test', { job_id: id, payload: testSlip() });
      created.set(id, job.created_at as number);
      await settle(id);
    }
  } else {
    for (const id of ids) {
      const job = await call(shell, 'print_enqueue_test', { job_id: id, payload: testSlip() });
      created.set(id, job.created_at as number);
    }
    for (const id of ids) await settle(id);
  }
  return took;
}

function phases(file: string): Record<string, number[]> {
  const out: Record<string, number[]> = { render: [], pdf: [], submit: [] };
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const [phase, ms] = line.split(' ');
    if (phase !== undefined) out[phase]?.push(Number(ms));
  }
  return out;
}

function report(name: string, took: number[], timings: Record<string, number[]>, wallMs: number): void {
  const sorted = [...took].sort((a, b) => a - b);
  const p50 = percentile(sorted, 50);
  const p99 = percentile(sorted, 99);
  const shares = ['render', 'pdf', 'submit']
    .map((p) => {
      const m = median(timings[p] ?? []);
      return `${p} ${m.toFixed(1)} ms (${((m / p50) * 100).toFixed(0)}% of p50)`;
    })
    .join(', ');
  console.log(
    `${name}: queued -> taken by the spooler p50 ${p50.toFixed(0)} ms, p99 ${p99.toFixed(0)} ms ` +
      `(target p99 < ${TARGET_P99_MS} ms: ${(p99 / TARGET_P99_MS).toFixed(2)}x); ` +
      `${(wallMs / took.length).toFixed(0)} ms a print over the run; per print: ${shares}`,
  );
}

const root = tempRoot();
const appDir = join(root, 'app');
writeActivation(appDir);
mkdirSync(appDir, { recursive: true });
writeFileSync(
  join(appDir, 'settings.json'),
  JSON.stringify({ printer_name: 'receipt80', paper: '80', drawer_pulse: false, autostart: false, kiosk: false, language: 'ar' }),
);
const timingsFile = join(root, 'timings');
const shell = await startShell({ appDir, env: { MORVAT_PRINT_TIMINGS: timingsFile } });
try {
  // One print first, so the page, the fonts and the spooler's connection are warm.
  await run(shell, [newJobId()], true);
  console.log(`load average at start: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  for (const [name, oneByOne] of [[`${count} one by one`, true], [`${count} at once`, false]] as const) {
    writeFileSync(timingsFile, '');
    const start = Date.now();
    const took = await run(shell, Array.from({ length: count }, newJobId), oneByOne);
    report(name, took, phases(timingsFile), Date.now() - start);
  }
} finally {
  await shell.stop();
  rmSync(root, { recursive: true, force: true });
}
