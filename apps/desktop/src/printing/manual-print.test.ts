import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PrintJob, PrintJobStatus } from '../platform/ipc-contract';
import { PrintJobEvents } from '../platform/print-job-events';
import { deferred, FakeNative, printJob } from '../testing/fake-ipc';
import { runManualPrint } from './manual-print';

const JOB = 'job-1';
const T0 = 1_700_000_000_000;

const job = (status: PrintJobStatus, id = JOB): PrintJob => printJob({ id, status, created_at: T0, updated_at: T0 });

/** A manual print against a scripted native side: `status` is what print_job_get reads. */
function setup() {
  let status: PrintJobStatus = 'queued';
  const reads: number[] = [];
  const native = new FakeNative({
    print_job_get: () => {
      reads.push((Date.now() - T0) / 1000);
      return job(status);
    },
    print_job_cancel: () => {
      if (status !== 'queued') throw { code: 'PRINT_JOB_ILLEGAL_TRANSITION', message: `print job ${JOB} cannot be cancelled while ${status}` };
      status = 'cancelled';
      return job(status);
    },
  });
  const events = new PrintJobEvents();
  const run = (enqueue: () => Promise<PrintJob> = () => Promise.resolve(job('queued'))) =>
    runManualPrint({ ipc: native.ipc, events }, enqueue, JOB);
  return {
    native,
    events,
    reads,
    run,
    setStatus: (next: PrintJobStatus) => {
      status = next;
    },
    announce: (next: PrintJobStatus, id = JOB) => {
      status = next;
      events.emit(job(next, id));
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  // No path leaves a timer behind.
  expect(vi.getTimerCount()).toBe(0);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('runManualPrint', () => {
  it('hears a job dispatched before the enqueue answered and answers at once', async () => {
    const env = setup();
    const enqueue = deferred<PrintJob>();
    const answer = env.run(() => enqueue.promise);
    env.announce('printing');
    env.announce('dispatched');
    enqueue.resolve(job('queued'));
    await expect(answer).resolves.toEqual({ result: 'dispatched', mayHavePrinted: false });
    expect(env.reads).toEqual([]);
  });

  it.each([
    ['PAYLOAD_TOO_LARGE', 'payload of 300000 bytes exceeds the limit of 262144 bytes'],
    ['NOT_ACTIVATED', 'this device is not activated yet'],
  ])('answers failed at once when the enqueue rejects with %s', async (code, message) => {
    const env = setup();
    env.native.on('print_enqueue_manual', () => {
      throw { code, message };
    });
    const args = { job_id: JOB, receipt_id: 'r-1', copies: 1, payload: {} };
    const answer = await env.run(() => env.native.ipc.invoke('print_enqueue_manual', args));
    expect(answer).toEqual({ result: 'failed', mayHavePrinted: false });
    expect(env.reads).toEqual([]);
    expect(env.native.called('print_job_cancel')).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('[print] manual print could not be queued', expect.objectContaining({ code }));
  });

  it('cancels a job still queued at the first look: the slip never comes out', async () => {
    const env = setup();
    const answer = env.run();
    await vi.advanceTimersByTimeAsync(45_000);
    await expect(answer).resolves.toEqual({ result: 'failed', mayHavePrinted: false });
    expect(env.reads).toEqual([45]);
    expect(env.native.called('print_job_cancel')).toEqual([{ job_id: JOB }]);
  });

  it('waits for a job that started printing, answering with its outcome before the next look', async () => {
    const env = setup();
    const answer = env.run();
    await vi.advanceTimersByTimeAsync(40_000);
    env.setStatus('printing');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(env.native.called('print_job_cancel')).toEqual([]);
    env.announce('dispatched');
    await expect(answer).resolves.toEqual({ result: 'dispatched', mayHavePrinted: false });
    expect(env.reads).toEqual([45]);
    expect(Date.now() - T0).toBe(60_000);
  });

  it('warns when the cancel is refused because the job moved on, then awaits its outcome', async () => {
    const env = setup();
    env.native.on('print_job_get', () => {
      env.reads.push((Date.now() - T0) / 1000);
      const read = job('queued');
      env.setStatus('printing'); // the worker claims it between the read and the cancel
      return read;
    });
    const answer = env.run();
    await vi.advanceTimersByTimeAsync(45_000);
    expect(console.warn).toHaveBeenCalledWith(
      '[print] slow manual print not cancelled; waiting for it',
      expect.objectContaining({ code: 'PRINT_JOB_ILLEGAL_TRANSITION' }),
    );
    env.announce('ambiguous');
    await expect(answer).resolves.toEqual({ result: 'failed', mayHavePrinted: true });
  });

  it.each<[PrintJobStatus, { result: string; mayHavePrinted: boolean }]>([
    ['dispatched', { result: 'dispatched', mayHavePrinted: false }],
    ['failed', { result: 'failed', mayHavePrinted: false }],
    ['ambiguous', { result: 'failed', mayHavePrinted: true }],
    ['expired', { result: 'failed', mayHavePrinted: false }],
    ['cancelled', { result: 'failed', mayHavePrinted: false }],
  ])('an outcome of %s answers %j, announced or read at a look', async (status, expected) => {
    const heard = setup();
    const announced = heard.run();
    heard.announce('queued', 'another-job');
    heard.announce(status, 'another-job');
    await vi.advanceTimersByTimeAsync(1_000);
    heard.announce(status);
    await expect(announced).resolves.toEqual(expected);

    const read = setup();
    read.setStatus(status);
    const looked = read.run();
    await vi.advanceTimersByTimeAsync(45_000);
    await expect(looked).resolves.toEqual(expected);
  });

  it('with an unreadable status looks eight times over 675 s, then answers that it may have printed', async () => {
    const env = setup();
    const looks: number[] = [];
    env.native.on('print_job_get', () => {
      looks.push((Date.now() - T0) / 1000);
      throw { code: 'STORE_SQLITE', message: 'local database error: disk I/O error' };
    });
    const answer = env.run();
    await vi.advanceTimersByTimeAsync(700_000);
    await expect(answer).resolves.toEqual({ result: 'failed', mayHavePrinted: true });
    expect(looks).toEqual([45, 135, 225, 315, 405, 495, 585, 675]);
    expect(console.error).toHaveBeenCalledWith('[print] manual print status could not be read', expect.objectContaining({ code: 'STORE_SQLITE' }));
    expect(env.native.called('print_job_cancel')).toEqual([]);
  });

  it('a job that is gone reads as unreadable; injected waits change the pauses, not the bound', async () => {
    const env = setup();
    env.native.on('print_job_get', () => null);
    const answer = runManualPrint({ ipc: env.native.ipc, events: env.events, waitMs: 10, printingBoundMs: 100_000 }, () => Promise.resolve(job('queued')), JOB);
    await vi.advanceTimersByTimeAsync(1_000_000);
    // 0, 100, ..., 600 s of the 690 s bound: seven passes.
    await expect(answer).resolves.toEqual({ result: 'failed', mayHavePrinted: true });
    expect(env.native.called('print_job_get')).toHaveLength(7);
  });

  it('removes its subscription on every path', async () => {
    const events = new PrintJobEvents();
    const listeners = () => (events as unknown as { listeners: Set<unknown> }).listeners.size;
    const native = new FakeNative({ print_job_get: () => job('queued'), print_job_cancel: () => job('cancelled') });
    const paths = [
      runManualPrint({ ipc: native.ipc, events }, () => Promise.reject({ code: 'NOT_ACTIVATED', message: 'x' }), 'a'),
      runManualPrint({ ipc: native.ipc, events }, () => Promise.resolve(job('dispatched', 'b')), 'b'),
      runManualPrint({ ipc: native.ipc, events }, () => Promise.resolve(job('queued', 'c')), 'c'),
    ];
    expect(listeners()).toBe(3);
    await vi.advanceTimersByTimeAsync(45_000);
    await Promise.all(paths);
    expect(listeners()).toBe(0);
  });
});
