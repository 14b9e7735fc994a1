// Raster rendering in the embedded engine (Chromium 102): the raster frame is mounted in the main
// page over DevTools, as the raster host does on a host without a print window, and its copies are
// read from the frame's API. The slip is laid out and drawn by the engine itself (through an SVG
// image with the inlined faces), so only the real engine can show that this path works.
// A copy is saved as build/e2e-screens/raster-{paper}mm.png; the capture time of a 40-line 80 mm
// slip is printed (a figure, not a limit).
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ROOT, startShell, type Shell } from './harness.ts';

interface Event {
  job_id: string;
  payload: unknown;
  paper: '58' | '80';
  copies: number;
}

interface Copy {
  width: number;
  height: number;
  bytes: number;
  black: number;
  png: string;
}

type Outcome = { copies: Copy[]; ms: number } | { error: string };

const receipt = {
  id: 'r-1',
  branch_id: 'b-1',
  settlement_id: 's-1',
  receipt_number: 1042,
  business_date: '2026-03-05',
  content: { total_minor: 15_000, payments: [{ method: 'cash', amount_minor: 20_000, tendered_minor: 20_000, change_minor: 5_000 }] },
  issued_at: '2026-03-05T10:00:00.000Z',
};

function line(n: number, total = 7_550) {
  return { id: `l-${n}`, status: 'active', quantity: 1 + (n % 3), product_name: `لاتيه ${n}`, variant_name: n % 2 ? 'كبير' : '', modifiers: [], note: null, line_total_minor: total };
}

function payload(lines: unknown[]) {
  return { receipt, orders: [{ order_number: 17, lines }], branchName: 'وسط البلد', footer: '', copies: 1, source: 'sale', deviceId: null };
}

/** Mounts one raster frame in the main page, then renders each event through its API in turn. */
function renderAll(shell: Shell, events: Event[], together = false): Promise<Outcome[]> {
  return shell.page.evaluate(
    async (events: Event[], together: boolean) => {
      type Api = { render(event: unknown): Promise<{ width: number; height: number; data: string }[]> };
      const frame = document.createElement('iframe');
      frame.src = 'print.html?mode=raster';
      frame.setAttribute('style', 'position:fixed;inset-inline-start:-10000px;inline-size:420px;block-size:900px;border:0;visibility:hidden');
      document.body.append(frame);
      let api: Api | undefined;
      for (let i = 0; i < 600 && !api; i++) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        api = (frame.contentWindow as (Window & { morvatRasterFrame?: Api }) | null)?.morvatRasterFrame;
      }
      if (!api) return events.map(() => ({ error: 'no raster frame' }));
      const picture = (copy: { width: number; height: number; data: string }) => {
        const bytes = Uint8Array.from(atob(copy.data), (c) => c.charCodeAt(0));
        const canvas = document.createElement('canvas');
        canvas.width = copy.width;
        canvas.height = copy.height;
        const context = canvas.getContext('2d')!;
        const image = context.createImageData(copy.width, copy.height);
        const rowBytes = Math.ceil(copy.width / 8);
        let black = 0;
        for (let y = 0; y < copy.height; y++) {
          for (let x = 0; x < copy.width; x++) {
            const on = (bytes[y * rowBytes + (x >> 3)]! >> (7 - (x & 7))) & 1;
            black += on;
            image.data.set(on ? [0, 0, 0, 255] : [255, 255, 255, 255], (y * copy.width + x) * 4);
          }
        }
        context.putImageData(image, 0, 0);
        return { width: copy.width, height: copy.height, bytes: bytes.length, black, png: canvas.toDataURL('image/png') };
      };
      const one = async (event: unknown) => {
        const started = performance.now();
        try {
          const copies = await api!.render(event);
          const ms = performance.now() - started;
          return { copies: copies.map(picture), ms };
        } catch (error) {
          return { error: (error as Error).message };
        }
      };
      if (together) return Promise.all(events.map(one));
      const outcomes = [];
      for (const event of events) outcomes.push(await one(event));
      frame.remove();
      return outcomes;
    },
    events as unknown as Parameters<Shell['page']['evaluate']>[1],
    together,
  ) as Promise<Outcome[]>;
}

function savePicture(name: string, png: string): void {
  const dir = join(ROOT, 'build', 'e2e-screens');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), Buffer.from(png.replace(/^data:image\/png;base64,/, ''), 'base64'));
}

const copiesOf = (outcome: Outcome | undefined): Copy[] => {
  assert.ok(outcome && 'copies' in outcome, `rendered: ${JSON.stringify(outcome)}`);
  return outcome.copies;
};

describe('raster rendering in the embedded engine', () => {
  let shell: Shell;

  before(async () => {
    shell = await startShell();
  });

  after(async () => {
    await shell?.stop();
  });

  test('copies are 576 dots wide on 80 mm paper and 384 on 58 mm, one bitmap a copy, with the slip drawn in them', async () => {
    const lines = [line(1), line(2), line(3)];
    const [wide, narrow] = await renderAll(shell, [
      { job_id: 'j-80', payload: payload(lines), paper: '80', copies: 2 },
      { job_id: 'j-58', payload: payload(lines), paper: '58', copies: 1 },
    ]);
    const eighty = copiesOf(wide);
    assert.equal(eighty.length, 2);
    for (const copy of eighty) {
      assert.equal(copy.width, 576);
      assert.equal(copy.bytes, 72 * copy.height);
    }
    assert.equal(eighty[0]!.height, eighty[1]!.height);
    const fiftyEight = copiesOf(narrow);
    assert.equal(fiftyEight.length, 1);
    assert.equal(fiftyEight[0]!.width, 384);
    // Three lines, the header and the amounts: a slip of some length, with text on it.
    for (const copy of [...eighty, ...fiftyEight]) {
      assert.ok(copy.height > 400, `height ${copy.height}`);
      const share = copy.black / (copy.width * copy.height);
      assert.ok(share > 0.01 && share < 0.5, `black share ${share}`);
    }
    // The narrower type of 58 mm paper makes a shorter slip at 8 dots a millimetre too.
    assert.ok(fiftyEight[0]!.height < eighty[0]!.height * 1.5);
    savePicture('raster-80mm', eighty[0]!.png);
    savePicture('raster-58mm', fiftyEight[0]!.png);
  });

  test('fails with the reasons a raster job reports, and renders two requests one after the other', async () => {
    const outcomes = await renderAll(
      shell,
      [
        { job_id: 'bad', payload: { ...payload([line(1)]), deviceId: undefined }, paper: '80', copies: 1 },
        { job_id: 'zero', payload: payload([line(1)]), paper: '80', copies: 0 },
        { job_id: 'money', payload: payload([line(1, 12.5)]), paper: '80', copies: 1 },
        { job_id: 'a', payload: payload([line(1)]), paper: '80', copies: 1 },
        { job_id: 'b', payload: payload([line(1), line(2)]), paper: '58', copies: 1 },
      ],
      true,
    );
    assert.deepEqual(outcomes.slice(0, 3), [
      { error: 'invalid payload' },
      { error: '1 copies laid out' },
      { error: 'amount must be an integer number of piastres' },
    ]);
    assert.equal(copiesOf(outcomes[3])[0]!.width, 576);
    assert.equal(copiesOf(outcomes[4])[0]!.width, 384);
  });

  test('capture time of a 40-line 80 mm slip', async () => {
    const forty = Array.from({ length: 40 }, (_, n) => line(n + 1));
    const runs = await renderAll(
      shell,
      Array.from({ length: 5 }, (_, n) => ({ job_id: `forty-${n}`, payload: payload(forty), paper: '80' as const, copies: 1 })),
    );
    const times = runs.map((run) => ('ms' in run ? run.ms : Number.NaN)).sort((a, b) => a - b);
    const [copy] = copiesOf(runs[0]);
    console.log(
      `raster: 40-line 80 mm slip, ${copy!.width}x${copy!.height} dots: render and capture ` +
        `median ${times[2]!.toFixed(0)} ms, first ${('ms' in runs[0]! ? runs[0].ms : 0).toFixed(0)} ms, worst ${times[4]!.toFixed(0)} ms (Chromium 102)`,
    );
    assert.ok(times.every(Number.isFinite));
  });
});
