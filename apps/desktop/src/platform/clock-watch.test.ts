import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appState, deferred, FakeNative, silenceConsole } from '../testing/fake-ipc';
import type { AppState } from './ipc-contract';
import { startClockWatch } from './clock-watch';

describe('startClockWatch', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('skips ticks while a slow read is in flight and reads again after it answered', async () => {
    const slow = deferred<AppState>();
    let reads = 0;
    const native = new FakeNative({
      app_state: () => {
        reads += 1;
        return reads === 1 ? slow.promise : appState({ clock_trusted: true });
      },
    });
    const flags: boolean[] = [];
    startClockWatch(native.ipc, (trusted) => flags.push(trusted));

    await vi.advanceTimersByTimeAsync(59_999);
    expect(reads).toBe(0);
    await vi.advanceTimersByTimeAsync(1); // 60 s: the read starts and takes 150 s
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(120_000); // the ticks at 120 s and 180 s do nothing
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(30_000); // 210 s: the answer arrives
    slow.resolve(appState({ clock_trusted: false }));
    await vi.advanceTimersByTimeAsync(0);
    expect(flags).toEqual([false]);
    await vi.advanceTimersByTimeAsync(30_000); // 240 s: read again
    expect(reads).toBe(2);
    expect(flags).toEqual([false, true]);
  });

  it('leaves the flag alone on a failed read, tries again, and stops on request', async () => {
    silenceConsole();
    let fail = true;
    const native = new FakeNative({
      app_state: () => {
        if (fail) throw { code: 'INTERNAL', message: 'x' };
        return appState({ clock_trusted: false });
      },
    });
    const receiver = vi.fn();
    const stop = startClockWatch(native.ipc, receiver, 1000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(receiver).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('[shell] clock check failed', expect.anything());
    fail = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(receiver).toHaveBeenCalledWith(false);
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(native.called('app_state')).toHaveLength(2);
  });
});
