// Benchmark of the desktop shell (not a test): start to first paint, bridge round trip of
// app_state from the page, and the memory of the process tree after load. Prints figures and
// their ratios to the targets. Usage: scripts/bench-desktop.sh [runs]
import { loadavg } from 'node:os';
import { percentile, processMemoryKb, processTree } from './bench-figures.ts';
import { startShell } from './harness.ts';

const TARGET_PAINT_MS = 1000;
const TARGET_P99_MS = 2;
const TARGET_PSS_MB = 250;

const runs = Number(process.argv[2] ?? 5);
const paints: number[] = [];
let rounds: number[][] = [];
let memory = { rss: 0, pss: 0, processes: 0 };

for (let run = 0; run < runs; run++) {
  const spawnedAt = Date.now();
  const shell = await startShell();
  try {
    const paintEpoch = await shell.page.evaluate(async () => {
      for (let i = 0; i < 200; i++) {
        const paint = performance.getEntriesByName('first-paint')[0];
        if (paint) return performance.timeOrigin + paint.startTime;
        await new Promise((r) => setTimeout(r, 10));
      }
      return NaN;
    });
    paints.push(paintEpoch - spawnedAt);
    if (run === runs - 1) {
      // Three rounds of 1,000 calls; the first is the reported figure, the spread between them
      // shows how much of the tail is the machine's other load rather than the bridge.
      rounds = await shell.page.evaluate(async () => {
        const bridge = (globalThis as Record<symbol, { invoke(n: string, a: unknown): Promise<unknown> }>)[
          Symbol.for('morvat.bridge')
        ]!;
        // Measured once the page has finished booting (its own first calls and renders).
        await new Promise((r) => setTimeout(r, 2000));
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
      await new Promise((r) => setTimeout(r, 1000));
      const pids = processTree(shell.proc.pid!);
      memory = { ...processMemoryKb(pids), processes: pids.length };
    }
  } finally {
    await shell.stop();
  }
}

paints.sort((a, b) => a - b);
for (const r of rounds) r.sort((a, b) => a - b);
const roundTrips = rounds[0] ?? [];
const fmt = (n: number, d = 2) => n.toFixed(d);
const p50 = percentile(roundTrips, 50);
const p99 = percentile(roundTrips, 99);
const medianPaint = percentile(paints, 50);
const pssMb = memory.pss / 1024;
console.log(`morvat-pos desktop benchmark (${runs} starts, QT_QPA_PLATFORM=offscreen)`);
console.log(
  `start to first paint: median ${fmt(medianPaint, 0)} ms, min ${fmt(paints[0] ?? NaN, 0)} ms, max ${fmt(paints.at(-1) ?? NaN, 0)} ms` +
    `  (target < ${TARGET_PAINT_MS} ms, ratio ${fmt(medianPaint / TARGET_PAINT_MS)})`,
);
console.log(
  `app_state round trip, first ${roundTrips.length} calls: p50 ${fmt(p50, 3)} ms, p99 ${fmt(p99, 3)} ms, max ${fmt(roundTrips.at(-1) ?? NaN, 3)} ms` +
    `  (target p99 < ${TARGET_P99_MS} ms, ratio ${fmt(p99 / TARGET_P99_MS)})`,
);
console.log(
  `  each round of 1000: ${rounds.map((r) => `p50 ${fmt(percentile(r, 50), 3)} / p99 ${fmt(percentile(r, 99), 3)} ms`).join(', ')}; ` +
    `load average ${loadavg().map((n) => n.toFixed(1)).join(' ')}`,
);
console.log(
  `memory after load, ${memory.processes} processes: RSS ${fmt(memory.rss / 1024, 1)} MB, PSS ${fmt(pssMb, 1)} MB` +
    `  (target PSS < ${TARGET_PSS_MB} MB, ratio ${fmt(pssMb / TARGET_PSS_MB)})`,
);
