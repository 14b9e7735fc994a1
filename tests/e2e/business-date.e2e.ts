// A local order's business date inside the real program's page: the embedded engine's zone data
// has no Egyptian summer time, so the date must come from our own rule, not from Intl.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { build } from 'vite';
import { ROOT, startShell, type Shell } from './harness.ts';

declare const BusinessDate: typeof import('../../packages/domain/src/business-date.ts');

async function bundle(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      target: 'chrome102',
      lib: { entry: join(ROOT, 'packages/domain/src/business-date.ts'), formats: ['iife'], name: 'BusinessDate' },
    },
  });
  const [result] = Array.isArray(output) ? output : [output];
  const chunk = (result as { output: Array<{ type: string; code?: string }> }).output.find((o) => o.type === 'chunk');
  return chunk!.code!;
}

const CASES: Array<[string, string]> = [
  ['2026-07-01T21:30:00Z', '2026-07-02'],
  ['2026-07-01T20:59:59.999Z', '2026-07-01'],
  ['2026-04-23T22:00:00Z', '2026-04-24'],
  ['2026-10-29T21:30:00Z', '2026-10-29'],
  ['2026-10-29T22:00:00Z', '2026-10-30'],
  ['2026-01-15T22:00:00Z', '2026-01-16'],
];

describe('business date in the embedded engine', () => {
  let shell: Shell;

  before(async () => {
    shell = await startShell();
    await shell.page.evaluate(await bundle());
  });

  after(async () => {
    await shell?.stop();
  });

  test('dates each moment in Cairo, summer time included, whatever the engine believes', async () => {
    const answers = await shell.page.evaluate(
      (cases: Array<[string, string]>) => cases.map(([at]) => BusinessDate.businessDateOf(at)),
      CASES,
    );
    assert.deepEqual(answers, CASES.map(([, date]) => date));
    // What the engine's own zone data says of the first moment, for the record.
    const engine = await shell.page.evaluate(() =>
      new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date('2026-07-01T21:30:00Z')),
    );
    console.log(`engine Intl date of 2026-07-01T21:30Z in Africa/Cairo: ${engine}`);
  });
});
