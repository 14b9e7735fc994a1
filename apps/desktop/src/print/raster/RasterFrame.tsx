// The raster frame's side: a hidden same-origin frame ("print.html?mode=raster") that lays the slip
// out exactly as the print window does and hands each copy back as 1-bit rows. A chunk of its own,
// loaded only in raster mode. Jobs run one after another: a render starts when the previous one
// has settled, whether it succeeded or not.

import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import type { RasterCopy, RenderRequest } from '../../platform/ipc-contract';
import { applyPaper } from '../paper';
import { parsePrintPayload } from '../print-payload-schema';
import { JobSlip } from '../PrintWindow';
import { RenderBoundary } from '../RenderBoundary';
import { loadSlipFonts } from '../slip-fonts';
import { layOutPrintRulesOnScreen, nextFrame } from '../slip-measure';
import { captureCopy } from './capture';
import { rasterCopy, slipWidthDots } from './mono';

export interface RasterFrameApi {
  /** One raster copy per copy of the job; rejects when the slip cannot be rendered. */
  render(event: RenderRequest): Promise<RasterCopy[]>;
}

declare global {
  interface Window {
    morvatRasterFrame?: RasterFrameApi;
  }
}

type RenderRoot = Pick<Root, 'render'>;

export function installRasterFrame(root: RenderRoot, doc: Document): RasterFrameApi {
  async function renderJob(event: RenderRequest): Promise<RasterCopy[]> {
    const request = parsePrintPayload(event.payload);
    if (!request) throw new Error('invalid payload');
    applyPaper(doc.documentElement, event.paper);
    let caught: { error: unknown } | null = null;
    // Committed before it returns; a render error is caught by the boundary in the same commit.
    flushSync(() =>
      root.render(
        <RenderBoundary key={event.job_id} onError={(error) => (caught = { error })}>
          <JobSlip request={request} copies={event.copies} />
        </RenderBoundary>,
      ),
    );
    if (caught) throw (caught as { error: unknown }).error;

    layOutPrintRulesOnScreen(doc);
    await loadSlipFonts(doc);
    await nextFrame();
    await nextFrame();
    const copies = Array.from(doc.querySelectorAll<HTMLElement>('.receipt-print .receipt-copy'));
    if (copies.length !== event.copies) throw new Error(`${copies.length} copies laid out`);
    const widthDots = slipWidthDots(event.paper);
    const answer: RasterCopy[] = [];
    for (const copy of copies) {
      const captured = await captureCopy(copy, widthDots);
      answer.push(rasterCopy(captured.packed, captured.width, captured.height));
    }
    // After a failure the slip stays until the next job replaces it.
    flushSync(() => root.render(null));
    return answer;
  }

  let chain: Promise<unknown> = Promise.resolve();
  return {
    render(event) {
      const run = chain.then(() => renderJob(event));
      chain = run.catch(() => undefined);
      return run;
    },
  };
}

/** The frame's entry: installs the API over a new render root on the element. */
export function mountRasterFrame(element: HTMLElement): void {
  window.morvatRasterFrame = installRasterFrame(createRoot(element), element.ownerDocument);
}
