import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateStatus } from '../platform/ipc-contract';
import { FakeNative } from '../testing/fake-ipc';
import { FIRST_CHECK_DELAY_MS, RECHECK_INTERVAL_MS, UpdateWatch } from './update-watch';

const status = (version: string | null, notes: string | null = null): UpdateStatus => ({
  configured: true,
  available: version ? { version, notes } : null,
});

describe('UpdateWatch', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('sets no timer and asks nothing without an update channel', () => {
    const native = new FakeNative({ update_check: () => status('9.9.9') });
    const stop = new UpdateWatch(native.ipc, false).start();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(RECHECK_INTERVAL_MS * 2);
    stop();
    expect(native.called('update_check')).toEqual([]);
  });

  it('checks 20 s after the start, then 6 h and 12 h after it, until stopped', async () => {
    const native = new FakeNative({ update_check: () => status(null) });
    const stop = new UpdateWatch(native.ipc, true).start();
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS - 1);
    expect(native.called('update_check')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(native.called('update_check')).toEqual([{}]);
    await vi.advanceTimersByTimeAsync(RECHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS);
    expect(native.called('update_check')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(RECHECK_INTERVAL_MS);
    expect(native.called('update_check')).toHaveLength(3);
    stop();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(RECHECK_INTERVAL_MS);
    expect(native.called('update_check')).toHaveLength(3);
  });

  it('publishes a change of version only, and keeps the last one through a failed background check', async () => {
    let next: UpdateStatus | Error = status('0.3.3', 'first notes');
    const native = new FakeNative({
      update_check: () => {
        if (next instanceof Error) throw { code: 'NETWORK', message: 'update server: could not connect' };
        return next;
      },
    });
    const watch = new UpdateWatch(native.ipc, true);
    const heard = vi.fn();
    watch.subscribe(heard);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    expect(await watch.check()).toEqual(status('0.3.3', 'first notes'));
    expect(heard).toHaveBeenCalledTimes(1);
    expect(watch.snapshot()).toEqual({ version: '0.3.3', notes: 'first notes' });

    next = status('0.3.3', 'other notes');  // the notes alone: not published
    expect((await watch.check()).available?.notes).toBe('other notes');
    expect(heard).toHaveBeenCalledTimes(1);
    expect(watch.snapshot()?.notes).toBe('first notes');

    next = new Error('offline');
    watch.start();
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS);
    expect(warn).toHaveBeenCalledWith('[updates]', expect.objectContaining({ code: 'NETWORK' }));
    expect(watch.snapshot()?.version).toBe('0.3.3');
    await expect(watch.check()).rejects.toMatchObject({ name: 'IpcFailure', code: 'NETWORK' });
    watch.stop();

    next = status(null);
    await watch.check();
    expect(heard).toHaveBeenCalledTimes(2);
    expect(watch.snapshot()).toBeNull();
    await watch.check();  // null after null: nothing
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
