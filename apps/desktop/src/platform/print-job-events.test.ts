import { describe, expect, it, vi } from 'vitest';
import { FakeNative, printJob } from '../testing/fake-ipc';
import type { PrintJob, PrintJobStatus } from './ipc-contract';
import { attemptOutcomeOf, printResultOf, PrintJobEvents } from './print-job-events';

const job = printJob;

describe('PrintJobEvents', () => {
  it('holds a listener once, calls listeners in order over a copy of the set', () => {
    const events = new PrintJobEvents();
    const order: string[] = [];
    const late = vi.fn();
    const second = vi.fn(() => order.push('second'));
    const first = vi.fn(() => {
      order.push('first');
      events.subscribe(late);
      removeSecond();
    });
    events.subscribe(first);
    events.subscribe(first);
    const removeSecond = events.subscribe(second);
    events.emit(job());
    // Added during the emit: not called for it; removed during it: still called.
    expect(order).toEqual(['first', 'second']);
    expect(late).not.toHaveBeenCalled();
    events.emit(job());
    expect(first).toHaveBeenCalledTimes(2);
    expect(second).toHaveBeenCalledTimes(1);
    expect(late).toHaveBeenCalledTimes(1);
  });

  it('subscribes to the native event once and feeds the same listeners again after stop and start', async () => {
    const native = new FakeNative();
    const events = new PrintJobEvents();
    const seen = vi.fn();
    events.subscribe(seen);
    await Promise.all([events.start(native.ipc), events.start(native.ipc)]);
    expect(native.listenerCount('print-job-updated')).toBe(1);
    native.emit('print-job-updated', job());
    events.stop();
    expect(native.listenerCount('print-job-updated')).toBe(0);
    native.emit('print-job-updated', job());
    await events.start(native.ipc);
    native.emit('print-job-updated', job({ status: 'printing' }));
    expect(seen.mock.calls.map(([j]) => (j as PrintJob).status)).toEqual(['queued', 'printing']);
  });

  it('passes on a failed subscription and may start again later', async () => {
    const events = new PrintJobEvents();
    const failing = { invoke: vi.fn(), listen: vi.fn(() => Promise.reject(new Error('no bridge'))) };
    await expect(events.start(failing)).rejects.toThrow('no bridge');
    const native = new FakeNative();
    await events.start(native.ipc);
    expect(native.listenerCount('print-job-updated')).toBe(1);
  });
});

describe('job state readers', () => {
  it.each<[PrintJobStatus, string | null]>([
    ['awaiting_receipt', null],
    ['queued', null],
    ['printing', null],
    ['dispatched', 'dispatched'],
    ['failed', 'failed'],
    ['ambiguous', 'failed'],
    ['expired', 'failed'],
    ['cancelled', 'failed'],
  ])('printResultOf(%s) is %s', (status, result) => {
    expect(printResultOf(status)).toBe(result);
  });

  it.each<[Partial<PrintJob>, string | null]>([
    [{ status: 'dispatched' }, 'printed'],
    [{ status: 'failed' }, 'failed'],
    [{ status: 'ambiguous' }, 'failed'],
    [{ status: 'expired', kind: 'auto' }, null],
    [{ status: 'cancelled' }, null],
    [{ status: 'printing' }, null],
    [{ status: 'dispatched', kind: 'test' }, null],
    [{ status: 'dispatched', receipt_id: null }, null],
    [{ status: 'failed', receipt_id: '' }, null],
  ])('attemptOutcomeOf(%j) is %s', (overrides, outcome) => {
    expect(attemptOutcomeOf(job(overrides))).toBe(outcome);
  });
});
