// What the private print service of scripts/with-cups.sh leaves: its capture backend writes each
// CUPS job to {MORVAT_CUPS_CAPTURE}/{queue}-{job}.bin (.pdf when asked) and its title to
// {queue}-{job}.title. Shared by the printing suites, the kill soak and the printing benchmark.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, waitFor } from './harness.ts';

/** The capture folder; empty when not run beside the private print service. */
export const CAPTURE = process.env.MORVAT_CUPS_CAPTURE ?? '';
const CUPS_SERVER = process.env.CUPS_SERVER ?? '';

/** The captured jobs' files (not their titles), by name. */
export function captured(): string[] {
  return readdirSync(CAPTURE).filter((f) => !f.startsWith('.') && !f.endsWith('.title')).sort();
}

/** Each captured job's title, by the job's file name without its ending. */
export function capturedTitles(): Map<string, string> {
  const titles = new Map<string, string>();
  for (const f of readdirSync(CAPTURE)) {
    if (f.endsWith('.title') && !f.startsWith('.')) titles.set(f.slice(0, -'.title'.length), readFileSync(join(CAPTURE, f), 'utf8'));
  }
  return titles;
}

/** The spooler's job number in a capture file's name. */
export const jobNumber = (file: string) => Number(/-(\d+)\.bin$/.exec(file)?.[1] ?? NaN);

/** The capture files that came after `before`, in job order, once there are `count` of them. */
export async function newCaptures(before: string[], count: number, timeout = 30000): Promise<string[]> {
  let added: string[] = [];
  await waitFor(() => {
    added = captured()
      .filter((f) => !before.includes(f))
      .sort((a, b) => jobNumber(a) - jobNumber(b));
    return added.length >= count;
  }, `${count} new capture file(s)`, timeout);
  return added;
}

/** A captured PDF's first page size in points and its page count. */
export function pdfInfo(file: string): { width: number; height: number; pages: number } {
  const text = execFileSync('pdfinfo', [join(CAPTURE, file)], { encoding: 'utf8' });
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(text);
  const pages = /Pages:\s+(\d+)/.exec(text);
  assert.ok(size && pages, text);
  return { width: Number(size[1]), height: Number(size[2]), pages: Number(pages[1]) };
}

/** Waits until the scheduler holds no job: every file a job makes is in the capture folder then. */
export async function schedulerIdle(): Promise<void> {
  await waitFor(() => execFileSync('lpstat', ['-h', CUPS_SERVER, '-o'], { encoding: 'utf8' }).trim() === '', 'the scheduler to be idle', 60000);
}

/** Saves the first page of a captured PDF as build/e2e-screens/{name}.png. */
export function savePdfPicture(file: string, name: string): void {
  const dir = join(ROOT, 'build', 'e2e-screens');
  mkdirSync(dir, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '150', '-f', '1', '-singlefile', join(CAPTURE, file), join(dir, name)]);
}
