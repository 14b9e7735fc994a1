// The main window's side of raster printing, for hosts without a print window: each
// "print-job-render" is laid out in a hidden frame of this window and answered with
// print_window_raster, or print_window_failed with the reason. Nothing here retries, and nothing
// reports a success it did not get.

import type { Ipc } from '../../platform/ipc';
import type { RenderRequest } from '../../platform/ipc-contract';
import type { RasterFrameApi } from './RasterFrame';

/** Yields the renderer for a job, or rejects with the reason the job fails. */
export type FrameFn = () => Promise<RasterFrameApi>;

export interface MountedFrame {
  /** Settles once: the renderer, or why the frame cannot render. */
  ready: Promise<RasterFrameApi>;
  remove(): void;
}

export const FRAME_START_MS = 30_000;
export const JOB_WAIT_MS = 15_000;
const POLL_MS = 50;
const MAX_REASON = 300;

/** A rejection's message (or the rejection as text), in its first 300 code units. Errors of the frame come from its own realm. */
function reasonOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return (typeof message === 'string' ? message : String(error)).slice(0, MAX_REASON);
}

/** Renders one job through the frame and sends the answer. Rejects only when the answer cannot be sent. */
export async function answerRender(ipc: Ipc, frame: FrameFn, event: RenderRequest): Promise<void> {
  let copies;
  try {
    copies = await (await frame()).render(event);
  } catch (error) {
    await ipc.invoke('print_window_failed', { job_id: event.job_id, reason: reasonOf(error) });
    return;
  }
  // A refusal here (a bitmap that does not fit the job) has already failed the job natively.
  await ipc.invoke('print_window_raster', { job_id: event.job_id, copies });
}

/**
 * Keeps one frame while it starts or runs; a frame that fails to start is removed and the next
 * job mounts a fresh one. A job waits at most `jobWaitMs` for a frame still starting.
 */
export function recoveringFrame(mount: () => MountedFrame, jobWaitMs = JOB_WAIT_MS): FrameFn {
  let current: MountedFrame | null = null;
  const start = (): MountedFrame => {
    const mounted = mount();
    current = mounted;
    // Handled here, so a failed start with no job waiting never goes unhandled.
    mounted.ready.catch(() => {
      mounted.remove();
      if (current === mounted) current = null;
    });
    return mounted;
  };
  // At once: the frame loads while the window starts, before the first job.
  start();
  return () => {
    const mounted = current ?? start();
    return new Promise<RasterFrameApi>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the receipt renderer is still starting')), jobWaitMs);
      mounted.ready.then(
        (api) => {
          clearTimeout(timer);
          resolve(api);
        },
        (error: unknown) => {
          clearTimeout(timer);
          reject(error);
        },
      );
    });
  };
}

/** One hidden frame on the raster page, laid out at the print window's size, never visible nor focusable. */
export function mountRasterFrame(doc: Document, startLimitMs = FRAME_START_MS): MountedFrame {
  const frame = doc.createElement('iframe');
  frame.src = 'print.html?mode=raster';
  frame.title = 'receipt renderer';
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.setAttribute(
    'style',
    'position:fixed;inset-block-start:0;inset-inline-start:-10000px;inline-size:420px;block-size:900px;border:0;pointer-events:none;visibility:hidden',
  );
  const ready = new Promise<RasterFrameApi>((resolve, reject) => {
    let poll: ReturnType<typeof setTimeout> | undefined;
    let done = false;
    const giveUp = setTimeout(() => {
      done = true;
      clearTimeout(poll);
      reject(new Error('the receipt renderer did not start'));
    }, startLimitMs);
    const look = () => {
      if (done) return;
      let api: RasterFrameApi | undefined;
      try {
        api = (frame.contentWindow as (Window & { morvatRasterFrame?: RasterFrameApi }) | null)?.morvatRasterFrame;
      } catch (error) {
        // A frame the content policy refused shows a cross-origin error page: fail the job now.
        done = true;
        clearTimeout(giveUp);
        reject(error);
        return;
      }
      if (api) {
        done = true;
        clearTimeout(giveUp);
        resolve(api);
      } else {
        poll = setTimeout(look, POLL_MS);
      }
    };
    frame.addEventListener('load', look, { once: true });
  });
  doc.body.append(frame);
  return { ready, remove: () => frame.remove() };
}

export function createRasterFrame(doc: Document): FrameFn {
  return recoveringFrame(() => mountRasterFrame(doc));
}

/** Answers every render request of this window for its life; resolves to the unlisten function. */
export function startRasterHost(ipc: Ipc, frame: FrameFn = createRasterFrame(document)): Promise<() => void> {
  return ipc.listen('print-job-render', (event) => {
    answerRender(ipc, frame, event).catch((error: unknown) => console.error('[print] raster answer not delivered', error));
  });
}
