import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RenderRequest } from '../platform/ipc-contract';
import { deferred, FakeNative } from '../testing/fake-ipc';
import { PrintWindow } from './PrintWindow';

const receipt = {
  id: 'r-1',
  branch_id: 'b-1',
  settlement_id: 's-1',
  receipt_number: 12,
  business_date: '2026-03-05',
  content: { total_minor: 7550, payments: [{ method: 'cash', amount_minor: 7550 }] },
  issued_at: '2026-03-05T10:00:00.000Z',
};

const line = (overrides: Record<string, unknown> = {}) => ({
  id: 'l-1',
  status: 'active',
  quantity: 2,
  product_name: 'لاتيه',
  variant_name: '',
  modifiers: [],
  note: null,
  line_total_minor: 7550,
  ...overrides,
});

const payload = (lines = [line()]) => ({
  receipt,
  orders: [{ order_number: 7, lines }],
  branchName: 'وسط البلد',
  footer: '',
  copies: 1,
  source: 'sale',
  deviceId: 'd-1',
});

const request = (job_id: string, overrides: Partial<RenderRequest> = {}): RenderRequest => ({
  job_id,
  payload: payload(),
  paper: '80',
  copies: 2,
  ...overrides,
});

/** Copies lay out 380 CSS pixels tall (100.5 mm) unless told otherwise. */
let copyHeight = 380;

beforeEach(() => {
  copyHeight = 380;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return { height: this.classList.contains('receipt-copy') ? copyHeight : 0 } as DOMRect;
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute('data-paper');
  document.documentElement.removeAttribute('style');
});

function mount() {
  const native = new FakeNative({ print_window_ready: () => null, print_window_failed: () => null });
  render(<PrintWindow ipc={native.ipc} />);
  const answers = () => native.calls.filter((call) => call.command.startsWith('print_window_'));
  const send = async (event: RenderRequest) => {
    await act(async () => native.emit('print-job-render', event));
  };
  const settled = () => vi.waitFor(() => expect(native.listenerCount('print-job-render')).toBe(1));
  return { native, answers, send, settled };
}

describe('PrintWindow', () => {
  it('lays the slip out on the paper with the copies of the request and answers its height', async () => {
    const { answers, send, settled } = mount();
    await settled();
    await send(request('j-1', { paper: '58', copies: 2 }));
    await vi.waitFor(() => expect(answers()).toHaveLength(1));
    expect(answers()).toEqual([{ command: 'print_window_ready', args: { job_id: 'j-1', content_height_mm: 100.5 } }]);
    expect(document.documentElement.getAttribute('data-paper')).toBe('58');
    expect(document.documentElement.style.getPropertyValue('--slip-width')).toBe('48mm');
    // The payload asks for 1 copy; the request's 2 are laid out, and stay after the answer.
    expect(document.querySelectorAll('.receipt-print .receipt-copy')).toHaveLength(2);
    expect(document.body.textContent).toContain('75.50');
  });

  it('fails an invalid payload once and keeps the slip shown so far', async () => {
    const { answers, send, settled } = mount();
    await settled();
    await send(request('j-1'));
    await vi.waitFor(() => expect(answers()).toHaveLength(1));
    const { deviceId: _, ...withoutDevice } = payload();
    await send(request('j-2', { payload: withoutDevice }));
    await send(request('j-2', { payload: withoutDevice }));
    expect(answers().slice(1)).toEqual([{ command: 'print_window_failed', args: { job_id: 'j-2', reason: 'invalid payload' } }]);
    expect(document.querySelectorAll('.receipt-copy')).toHaveLength(2);
  });

  it('answers only the newest of two requests', async () => {
    const { native, answers, send, settled } = mount();
    await settled();
    const frame = deferred<void>();
    const raf = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      void frame.promise.then(() => callback(0));
      return 0;
    });
    await send(request('j-1'));
    await send(request('j-2'));
    raf.mockRestore();
    await act(async () => frame.resolve());
    await vi.waitFor(() => expect(answers()).toHaveLength(1));
    expect(native.called('print_window_ready')).toEqual([{ job_id: 'j-2', content_height_mm: 100.5 }]);
  });

  it('fails a slip that throws once, with no ready answer, and never answers that job again', async () => {
    const { answers, send, settled } = mount();
    await settled();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // Each slip answers right after its second painted frame: counting frames shows when a ready
    // answer of the repeated job would have come.
    let frames = 0;
    const paint = window.requestAnimationFrame.bind(window);
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) =>
      paint((time) => {
        callback(time);
        frames += 1;
      }),
    );
    const broken = request('j-1', { payload: payload([line({ line_total_minor: 12.5 })]) });
    await send(broken);
    await vi.waitFor(() => expect(answers()).toHaveLength(1));
    expect(answers()[0]).toEqual({
      command: 'print_window_failed',
      args: { job_id: 'j-1', reason: expect.stringMatching(/^MoneyError: /) },
    });
    await send(request('j-1'));
    await vi.waitFor(() => expect(frames).toBe(4)); // two of the broken slip, two of the repeated one
    expect(answers()).toHaveLength(1);
  });

  it('fails a slip without height, and reports a refused ready answer as the failure', async () => {
    const { native, answers, send, settled } = mount();
    await settled();
    copyHeight = 0;
    await send(request('j-1'));
    await vi.waitFor(() => expect(answers()).toHaveLength(1));
    expect(answers()[0]!.args).toEqual({ job_id: 'j-1', reason: 'the slip has no height' });
    copyHeight = 380;
    native.on('print_window_ready', () => {
      throw { code: 'INVALID_INPUT', message: 'content height 2100 mm exceeds 2000 mm' };
    });
    await send(request('j-2'));
    await vi.waitFor(() => expect(answers()).toHaveLength(3));
    expect(answers()[2]!.args).toEqual({ job_id: 'j-2', reason: 'IpcFailure: content height 2100 mm exceeds 2000 mm' });
  });

  it('stops listening when it goes away', async () => {
    const { native, settled } = mount();
    await settled();
    cleanup();
    expect(native.listenerCount('print-job-render')).toBe(0);
  });
});
