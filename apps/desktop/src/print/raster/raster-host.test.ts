import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RenderRequest } from '../../platform/ipc-contract';
import { deferred, FakeNative } from '../../testing/fake-ipc';
import { answerRender, mountRasterFrame, recoveringFrame, startRasterHost, type MountedFrame } from './raster-host';
import type { RasterFrameApi } from './RasterFrame';

const event = (job_id = 'j-1'): RenderRequest => ({ job_id, payload: {}, paper: '80', copies: 1 });
const COPY = { width: 576, height: 2, data: 'AAAA' };

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

function answering() {
  return new FakeNative({ print_window_failed: () => null, print_window_raster: () => null });
}

describe('answerRender', () => {
  it('answers the copies, or the failure reason cut to 300 code units', async () => {
    const native = answering();
    const api: RasterFrameApi = { render: vi.fn(() => Promise.resolve([COPY])) };
    await answerRender(native.ipc, () => Promise.resolve(api), event('ok'));
    // An error of the frame's own realm is no Error of this one: its message is read all the same.
    const long = { name: 'Error', message: 'x'.repeat(1_000) };
    await answerRender(native.ipc, () => Promise.resolve({ render: () => Promise.reject(long) }), event('long'));
    await answerRender(native.ipc, () => Promise.reject('frame refused'), event('text'));
    expect(native.called('print_window_raster')).toEqual([{ job_id: 'ok', copies: [COPY] }]);
    expect(native.called('print_window_failed')).toEqual([
      { job_id: 'long', reason: 'x'.repeat(300) },
      { job_id: 'text', reason: 'frame refused' },
    ]);
  });

  it('the host logs an answer that could not be delivered', async () => {
    const native = new FakeNative({
      print_window_raster: () => {
        throw { code: 'INVALID_INPUT', message: 'raster copy 1 is 600 dots wide; the job prints 576' };
      },
    });
    await startRasterHost(native.ipc, () => Promise.resolve({ render: () => Promise.resolve([COPY]) }));
    native.emit('print-job-render', event());
    await vi.advanceTimersByTimeAsync(0);
    expect(console.error).toHaveBeenCalledWith('[print] raster answer not delivered', expect.objectContaining({ code: 'INVALID_INPUT' }));
  });
});

describe('recoveringFrame', () => {
  function mounts() {
    const frames: { ready: ReturnType<typeof deferred<RasterFrameApi>>; remove: ReturnType<typeof vi.fn> }[] = [];
    const mount = vi.fn((): MountedFrame => {
      const ready = deferred<RasterFrameApi>();
      const frame = { ready, remove: vi.fn() };
      frames.push(frame);
      return { ready: ready.promise, remove: frame.remove };
    });
    return { frames, mount };
  }

  it('mounts at once; a job fails after 15 s of waiting while the frame keeps starting for the next one', async () => {
    const { frames, mount } = mounts();
    const frame = recoveringFrame(mount);
    expect(mount).toHaveBeenCalledTimes(1);
    const first = frame();
    const failed = expect(first).rejects.toThrow('the receipt renderer is still starting');
    await vi.advanceTimersByTimeAsync(15_000);
    await failed;
    const api = { render: vi.fn() };
    const second = frame();
    frames[0]!.ready.resolve(api);
    await expect(second).resolves.toBe(api);
    expect(mount).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('removes a frame that failed to start, fails the waiting job with its reason, and mounts anew for the next', async () => {
    const { frames, mount } = mounts();
    const frame = recoveringFrame(mount);
    const waiting = frame();
    frames[0]!.ready.reject(new Error('the receipt renderer did not start'));
    await expect(waiting).rejects.toThrow('the receipt renderer did not start');
    expect(frames[0]!.remove).toHaveBeenCalled();
    // A failed start with nobody waiting is handled too.
    const next = frame();
    expect(mount).toHaveBeenCalledTimes(2);
    frames[1]!.ready.reject(new Error('blocked'));
    await expect(next).rejects.toThrow('blocked');
    void frame().catch(() => undefined);
    frames[2]!.ready.reject(new Error('again'));
    await vi.advanceTimersByTimeAsync(0);
    expect(frames[2]!.remove).toHaveBeenCalled();
  });
});

describe('mountRasterFrame', () => {
  const api: RasterFrameApi = { render: vi.fn() };

  it('a hidden, unfocusable frame on the raster page; its API is looked for every 50 ms after the load', async () => {
    const mounted = mountRasterFrame(document);
    const frame = document.querySelector('iframe')!;
    expect(frame.getAttribute('src')).toBe('print.html?mode=raster');
    expect(frame.title).toBe('receipt renderer');
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.tabIndex).toBe(-1);
    expect(frame.getAttribute('style')).toContain('visibility:hidden');
    frame.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(500);
    (frame.contentWindow as Window & { morvatRasterFrame?: RasterFrameApi }).morvatRasterFrame = api;
    await vi.advanceTimersByTimeAsync(50);
    await expect(mounted.ready).resolves.toBe(api);
    expect(vi.getTimerCount()).toBe(0);
    mounted.remove();
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('gives up 30 s after it was made, and at once on a frame it may not read', async () => {
    const slow = mountRasterFrame(document);
    const gaveUp = expect(slow.ready).rejects.toThrow('the receipt renderer did not start');
    document.querySelector('iframe')!.dispatchEvent(new Event('load'));
    await vi.advanceTimersByTimeAsync(30_000);
    await gaveUp;
    expect(vi.getTimerCount()).toBe(0);

    const refused = mountRasterFrame(document);
    const frame = document.querySelectorAll('iframe')[1]!;
    Object.defineProperty(frame, 'contentWindow', {
      get: () => ({
        get morvatRasterFrame(): never {
          throw new DOMException('Blocked a frame from accessing a cross-origin frame.', 'SecurityError');
        },
      }),
    });
    frame.dispatchEvent(new Event('load'));
    await expect(refused.ready).rejects.toThrow('Blocked a frame');
    expect(vi.getTimerCount()).toBe(0);
  });
});
