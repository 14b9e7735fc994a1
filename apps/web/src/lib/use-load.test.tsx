import { act, render, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { PosReadyContext, usePosReady } from '../pages/pos/pos-ready.ts';
import { useLoad } from './use-load.ts';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useLoad', () => {
  it('lets the newest load win even when an older one answers last', async () => {
    const first = deferred<string>();
    const second = deferred<string>();
    const answers = [first, second];
    const { result } = renderHook(() => useLoad(() => answers.shift()!.promise, 'k'));
    act(() => result.current.reload());
    await act(async () => second.resolve('new'));
    await act(async () => first.resolve('old'));
    expect(result.current.data).toBe('new');
    expect(result.current.loading).toBe(false);
  });

  it('shows no data for a new key until its load answers; a failure keeps the data beside the error', async () => {
    const loads = new Map<string, ReturnType<typeof deferred<string>>>();
    const { result, rerender } = renderHook(({ key }) => useLoad(() => {
      const d = deferred<string>();
      loads.set(key, d);
      return d.promise;
    }, key), { initialProps: { key: 'a' } });
    await act(async () => loads.get('a')!.resolve('A'));
    expect(result.current.data).toBe('A');
    rerender({ key: 'b' });
    expect(result.current.data).toBeNull();
    expect(result.current.loading).toBe(true);
    await act(async () => loads.get('b')!.resolve('B'));
    act(() => result.current.reload());
    expect(result.current.data).toBe('B');
    const failure = new Error('down');
    await act(async () => loads.get('b')!.reject(failure));
    expect(result.current).toMatchObject({ data: 'B', error: failure, loading: false });
  });

  it('changes nothing when a load fails after unmount, and reload runs the latest fetcher', async () => {
    const late = deferred<string>();
    const { result, unmount } = renderHook(() => useLoad(() => late.promise, 1));
    const snapshot = result.current;
    unmount();
    await act(async () => late.reject(new Error('late')));
    expect(result.current).toBe(snapshot);

    let answer = 'one';
    const { result: latest, rerender } = renderHook(() => useLoad(() => Promise.resolve(answer), 1));
    await act(async () => undefined);
    answer = 'two';
    rerender();
    await act(async () => latest.current.reload());
    expect(latest.current.data).toBe('two');
  });
});

describe('usePosReady', () => {
  function Probe({ ready }: { ready: boolean }) {
    usePosReady(ready);
    return null;
  }

  it('tells the shell only once ready, and nothing without a provider', () => {
    const onReady = vi.fn();
    const { rerender } = render(
      <PosReadyContext.Provider value={onReady}>
        <Probe ready={false} />
      </PosReadyContext.Provider>,
    );
    expect(onReady).not.toHaveBeenCalled();
    rerender(
      <PosReadyContext.Provider value={onReady}>
        <Probe ready />
      </PosReadyContext.Provider>,
    );
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(() => render(<Probe ready />)).not.toThrow();
  });
});
