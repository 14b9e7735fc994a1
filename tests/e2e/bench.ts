// Benchmark of the desktop shell beside the bare engine (not a test). Both programs are started
// alternately on the same probe: spawn -> the page's own first-paint entry, then, 3 s after that
// paint, the memory of the process tree (USS = private pages, PSS beside it). Then one run of each
// on an X display (Xvfb): the terminal at its lock screen after setup, the bare engine at its
// page. Then the app_state round trip from the terminal's page. Prints figures and ratios.
// Usage: scripts/bench-desktop.sh [--cores LIST] [--load N] [runs]
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import puppeteer, { type Page } from 'puppeteer-core';
import { createDevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { percentile, processMemoryKb, processRoles, processTree } from './bench-figures.ts';
import { freePort, PROGRAM, ROOT, shellEnv, sleep, startShell, tempRoot, waitForDevTools, type Shell } from './harness.ts';
import { completeSetup, waitForText } from './screen-ui.ts';

const TARGET_PAINT_RATIO = 1.1;
const TARGET_USS_RATIO = 1.2;
const TARGET_P99_MS = 2;
const TARGET_DISPLAY_PSS_MB = 250;
const SETTLE_MS = 3000;

const runs = Number(process.argv[2] ?? 7);
const BARE = join(ROOT, 'build/bench/bare-engine');
const BARE_PAGE = join(ROOT, 'tests/e2e/bare/page.html');
const load = () => loadavg().map((n) => n.toFixed(1)).join(' ');
const progress = (what: string) => console.error(`[bench] ${what}`);

interface Memory {
  rss: number;
  pss: number;
  uss: number;
  processes: number;
  /** USS of each process, "role uss" in MB */
  roles: string;
}
interface Sample {
  paint: number;
  /** spawn -> the page's navigation start (time origin): the program's own start before its page. */
  navigation: number;
  memory: Memory;
  load: string;
}

function treeMemory(pid: number): Memory {
  const pids = processTree(pid);
  const roles = processRoles(pids);
  return { ...processMemoryKb(pids), processes: pids.length, roles };
}

/** In the page: the epoch times of its navigation start and of its first-paint entry. */
function firstPaintEpoch(page: Page): Promise<{ origin: number; paint: number }> {
  return page.evaluate(async () => {
    for (let i = 0; i < 500; i++) {
      const paint = performance.getEntriesByName('first-paint')[0];
      if (paint) return { origin: performance.timeOrigin, paint: performance.timeOrigin + paint.startTime };
      await new Promise((r) => setTimeout(r, 10));
    }
    return { origin: NaN, paint: NaN };
  });
}

/** The bare engine on `env`'s platform: its process, page and a stop function. */
async function startBare(env: Record<string, string>): Promise<{ proc: ChildProcess; page: Page; stop(): Promise<void> }> {
  const port = await freePort();
  const proc = spawn(BARE, [BARE_PAGE], {
    env: { ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  const exited = new Promise((r) => proc.once('exit', r));
  await waitForDevTools(port, proc, 30000);
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  let page: Page | undefined;
  for (let i = 0; i < 600 && !page; i++) {
    page = (await browser.pages()).find((p) => p.url().startsWith('file:'));
    if (!page) await sleep(50);
  }
  if (!page) throw new Error('the bare page did not appear');
  return {
    proc,
    page,
    stop: async () => {
      browser.disconnect();
      proc.kill('SIGTERM');
      await exited;
    },
  };
}

/** One start of the bare engine offscreen. */
async function bareSample(workDir: string): Promise<Sample> {
  const env = shellEnv(join(workDir, 'bare-app'), 0, {}, workDir);
  const spawnedAt = Date.now();
  const bare = await startBare(env);
  try {
    const at = await firstPaintEpoch(bare.page);
    await sleep(SETTLE_MS);
    return { paint: at.paint - spawnedAt, navigation: at.origin - spawnedAt, memory: treeMemory(bare.proc.pid!), load: load() };
  } finally {
    await bare.stop();
  }
}

/** One start of a terminal build offscreen (a fresh app folder: the setup wizard's first screen). */
async function terminalSample(program: string, last: boolean): Promise<Sample & { rounds: number[][] }> {
  const spawnedAt = Date.now();
  const shell = await startShell({ program });
  try {
    const at = await firstPaintEpoch(shell.page);
    await sleep(SETTLE_MS);
    const memory = treeMemory(shell.proc.pid!);
    const sampleLoad = load();
    const rounds = last ? await roundTrips(shell) : [];
    return { paint: at.paint - spawnedAt, navigation: at.origin - spawnedAt, memory, load: sampleLoad, rounds };
  } finally {
    await shell.stop();
  }
}

/** Three rounds of 1,000 app_state calls once the page has booted; the spread shows the machine's share. */
function roundTrips(shell: Shell): Promise<number[][]> {
  return shell.page.evaluate(async () => {
    const bridge = (globalThis as Record<symbol, { invoke(n: string, a: unknown): Promise<unknown> }>)[
      Symbol.for('morvat.bridge')
    ]!;
    for (let i = 0; i < 200; i++) await bridge.invoke('app_state', null);
    const all: number[][] = [];
    for (let round = 0; round < 3; round++) {
      const times: number[] = [];
      for (let i = 0; i < 1000; i++) {
        const t0 = performance.now();
        await bridge.invoke('app_state', null);
        times.push(performance.now() - t0);
      }
      all.push(times);
    }
    return all;
  });
}

/** A private X server for the display run; answers its display name and a stop function. */
async function startXvfb(): Promise<{ display: string; stop(): void }> {
  for (let n = 90; n < 120; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', '1366x768x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    for (let i = 0; i < 100; i++) {
      if (existsSync(`/tmp/.X11-unix/X${n}`)) return { display: `:${n}`, stop: () => proc.kill('SIGTERM') };
      if (proc.exitCode !== null) break;
      await sleep(50);
    }
    proc.kill('SIGTERM');
  }
  throw new Error('no Xvfb display could be started');
}

/** On the display: each terminal build at its lock screen after setup, then the bare engine at its page. */
async function displayRun(workDir: string, programs: string[]): Promise<{ terminals: Memory[]; bare: Memory; load: string }> {
  const x = await startXvfb();
  const certs = join(ROOT, '.devserver');
  execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
  const display = { QT_QPA_PLATFORM: 'xcb', DISPLAY: x.display };
  try {
    const terminals: Memory[] = [];
    for (const program of programs) {
      // A back end of its own for each build: a second device of one branch would be asked
      // whether it is the branch's main till, and the wizard would differ.
      const dev = createDevServer();
      const back = new TlsTestServer(dev, certs);
      await back.listen(0);
      const seed = dev.state.seed as { owner: { email: string; password: string } };
      const shell = await startShell({
        program,
        env: { ...display, MORVAT_API_ORIGIN: back.origin, MORVAT_TEST_CA_FILE: join(certs, 'ca.pem') },
      });
      try {
        // On a display the window must hold the focus for the typed fields.
        await shell.page.bringToFront();
        await completeSetup(shell.page, seed.owner, 'bench');
        await waitForText(shell.page, 'دخول الكاشير', 30000);
        await sleep(SETTLE_MS);
        terminals.push(treeMemory(shell.proc.pid!));
      } finally {
        await shell.stop();
        await back.stop();
      }
    }
    const bare = await startBare({ ...shellEnv(join(workDir, 'bare-app'), 0, {}, workDir), ...display });
    try {
      await firstPaintEpoch(bare.page);
      await sleep(SETTLE_MS);
      return { terminals, bare: treeMemory(bare.proc.pid!), load: load() };
    } finally {
      await bare.stop();
    }
  } finally {
    x.stop();
  }
}

// MORVAT_BENCH_BEFORE names an earlier build of the program: it then takes its turn in every
// round too, so before and after come from one run under the same load.
const terminals = [
  { label: 'terminal', program: PROGRAM },
  ...(process.env.MORVAT_BENCH_BEFORE ? [{ label: 'before', program: process.env.MORVAT_BENCH_BEFORE }] : []),
];
const workDir = tempRoot();
mkdirSync(join(workDir, 'runtime'), { recursive: true, mode: 0o700 });
const bare: Sample[] = [];
const samples: Sample[][] = terminals.map(() => []);
let rounds: number[][] = [];
try {
  for (let run = 0; run < runs; run++) {
    bare.push(await bareSample(workDir));
    for (const [i, t] of terminals.entries()) {
      const sample = await terminalSample(t.program, i === 0 && run === runs - 1);
      samples[i]!.push(sample);
      if (sample.rounds.length) rounds = sample.rounds;
    }
    progress(`run ${run + 1}/${runs}: paint bare ${bare.at(-1)!.paint} ms, ${terminals.map((t, i) => `${t.label} ${samples[i]!.at(-1)!.paint} ms`).join(', ')} (load ${load()})`);
  }

  const fmt = (n: number, d = 1) => n.toFixed(d);
  const mb = (kb: number) => kb / 1024;
  const median = (xs: number[]) => percentile([...xs].sort((a, b) => a - b), 50);
  const conditions = process.env.MORVAT_BENCH_CONDITIONS ?? 'cores all, background load 0';
  console.log(`morvat-pos desktop benchmark beside the bare engine (${runs} alternating starts each, offscreen; ${conditions})`);
  console.log(`  load average during the starts: ${samples[0]!.map((s) => s.load.split(' ')[0]).join(', ')}; now ${load()}`);
  const range = (xs: Sample[]) => `${fmt(Math.min(...xs.map((s) => s.paint)), 0)}-${fmt(Math.max(...xs.map((s) => s.paint)), 0)}`;
  const medianMemory = (xs: Sample[]): Memory => ({
    rss: median(xs.map((s) => s.memory.rss)),
    pss: median(xs.map((s) => s.memory.pss)),
    uss: median(xs.map((s) => s.memory.uss)),
    processes: median(xs.map((s) => s.memory.processes)),
    roles: xs.at(-1)!.memory.roles,
  });
  const paintB = median(bare.map((s) => s.paint));
  const navB = median(bare.map((s) => s.navigation));
  const mB = medianMemory(bare);
  console.log(
    `bare engine: spawn -> first paint median ${fmt(paintB, 0)} ms (${range(bare)}; navigation start at ${fmt(navB, 0)} ms); ` +
      `${SETTLE_MS / 1000} s later USS ${fmt(mb(mB.uss))} MB, PSS ${fmt(mb(mB.pss))} MB, ${mB.processes} processes [${mB.roles}]`,
  );
  for (const [i, t] of terminals.entries()) {
    const xs = samples[i]!;
    const paint = median(xs.map((s) => s.paint));
    const nav = median(xs.map((s) => s.navigation));
    const m = medianMemory(xs);
    console.log(
      `${t.label}: spawn -> first paint median ${fmt(paint, 0)} ms (${range(xs)}; navigation start at ${fmt(nav, 0)} ms)` +
        `  ratio ${fmt(paint / paintB, 2)} (target <= ${TARGET_PAINT_RATIO}); ` +
        `USS ${fmt(mb(m.uss))} MB ratio ${fmt(m.uss / mB.uss, 2)} (target <= ${TARGET_USS_RATIO}), PSS ${fmt(mb(m.pss))} MB, ${m.processes} processes [${m.roles}]`,
    );
  }
  for (const r of rounds) r.sort((a, b) => a - b);
  const first = rounds[0] ?? [];
  const p99 = percentile(first, 99);
  console.log(
    `app_state round trip, first ${first.length} calls: p50 ${fmt(percentile(first, 50), 3)} ms, p99 ${fmt(p99, 3)} ms` +
      `  (target p99 < ${TARGET_P99_MS} ms, ratio ${fmt(p99 / TARGET_P99_MS, 2)}); ` +
      `each round of 1000: ${rounds.map((r) => `p50 ${fmt(percentile(r, 50), 3)} / p99 ${fmt(percentile(r, 99), 3)} ms`).join(', ')}`,
  );
  // The display run comes last: a failure there leaves the figures above standing.
  try {
    const d = await displayRun(workDir, terminals.map((t) => t.program));
    console.log(
      `on an X display (Xvfb; load ${d.load}): bare USS ${fmt(mb(d.bare.uss))} MB, PSS ${fmt(mb(d.bare.pss))} MB; ` +
        terminals
          .map((t, i) => `${t.label} at the lock screen after setup USS ${fmt(mb(d.terminals[i]!.uss))} MB, PSS ${fmt(mb(d.terminals[i]!.pss))} MB` +
            ` (target PSS < ${TARGET_DISPLAY_PSS_MB} MB, ratio ${fmt(mb(d.terminals[i]!.pss) / TARGET_DISPLAY_PSS_MB, 2)}) [${d.terminals[i]!.roles}]`)
          .join('; '),
    );
  } catch (e) {
    console.log(`on an X display: no figure, the run failed: ${(e as Error).message.split('\n')[0]}`);
    process.exitCode = 1;
  }
} finally {
  rmSync(workDir, { recursive: true, force: true });
}
