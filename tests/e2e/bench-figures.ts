// Figures shared by the benchmarks: percentiles and the memory of a process tree.
import { readdirSync, readFileSync } from 'node:fs';

/** The p-th percentile of an ascending list (nearest rank). */
export function percentile(sorted: number[], p: number): number {
  const i = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, i)] ?? NaN;
}

/** The pid and every descendant of it. */
export function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const list = children.get(ppid) ?? [];
      list.push(Number(entry));
      children.set(ppid, list);
    } catch {
      // gone meanwhile
    }
  }
  const out: number[] = [];
  const walk = (pid: number) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

/**
 * RSS, PSS and USS (the private pages: Private_Clean + Private_Dirty) in KiB, summed over the
 * processes. PSS moves with whatever else maps the engine's libraries; USS does not.
 */
export function processMemoryKb(pids: number[]): { rss: number; pss: number; uss: number } {
  let rss = 0;
  let pss = 0;
  let uss = 0;
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      uss += Number(/^Private_Clean:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      uss += Number(/^Private_Dirty:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss, uss };
}

/** Each process of the list by its engine role (--type=, "program" without one) with its USS in MB, as one line. */
export function processRoles(pids: number[]): string {
  return processRoleList(pids)
    .map((p) => `${p.role} ${(p.uss / 1024).toFixed(1)}`)
    .join(', ');
}

function processRoleList(pids: number[]): { role: string; uss: number; pss: number }[] {
  const out: { role: string; uss: number; pss: number }[] = [];
  for (const pid of pids) {
    try {
      // The engine rewrites its helpers' command lines into one space-separated title.
      const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
      const type = args.find((a) => a.startsWith('--type='))?.slice(7);
      const memory = processMemoryKb([pid]);
      out.push({ role: type ?? 'program', uss: memory.uss, pss: memory.pss });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}
