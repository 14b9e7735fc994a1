import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { ApiError } from '../../../api/client';
import { setPlatform, type Platform, type PlatformHttpRequest, type PlatformHttpResponse } from '../../../platform/platform';
import { SYNC_INTERVAL_MS } from '../pos-shared';
import { bootstrapSnapshot, uuid } from '../testdata/records';
import { useCatalogRefresh } from './useCatalogRefresh';

const snapshot = bootstrapSnapshot(uuid(900), 'وسط البلد', 2);

interface Pending {
  request: PlatformHttpRequest;
  answer: (response: PlatformHttpResponse) => void;
  fail: (error: unknown) => void;
}

let pending: Pending[];

beforeEach(() => {
  pending = [];
  setPlatform({
    http: (request: PlatformHttpRequest) =>
      new Promise<PlatformHttpResponse>((answer, fail) => pending.push({ request, answer, fail })),
  } as unknown as Platform);
});
afterEach(() => {
  cleanup();
  setPlatform(null);
  vi.useRealTimers();
});

function mount(online = true, etag: string | null = null) {
  const applyBootstrap = vi.fn<(snapshot: PosBootstrapDto) => void>();
  const saveBootstrap = vi.fn(async () => undefined);
  const etagRef = { current: etag };
  const storeRef = { current: { saveBootstrap } as unknown as OfflineStore };
  const view = renderHook(
    ({ online: o, error }: { online: boolean; error: unknown }) =>
      useCatalogRefresh({ branchId: 'b1', online: o, error, storeRef, etagRef, applyBootstrap }),
    { initialProps: { online, error: null as unknown } },
  );
  return { ...view, applyBootstrap, saveBootstrap, etagRef };
}

const flush = () => act(async () => {
  await Promise.resolve();
  await Promise.resolve();
});

describe('catalogue refresh', () => {
  it('asks without a condition when no ETag is known, applies, learns the ETag and caches the snapshot', async () => {
    const { result, applyBootstrap, saveBootstrap, etagRef } = mount();
    let done!: Promise<void>;
    act(() => {
      done = result.current.refreshCatalog();
    });
    expect(pending).toHaveLength(1);
    expect(pending[0]!.request).toMatchObject({ method: 'GET', path: '/v1/branches/b1/bootstrap' });
    expect(pending[0]!.request.ifNoneMatch).toBeUndefined();
    pending[0]!.answer({ status: 200, text: JSON.stringify(snapshot), etag: '"v2"' } as PlatformHttpResponse);
    await act(() => done);
    expect(applyBootstrap).toHaveBeenCalledWith(snapshot);
    expect(etagRef.current).toBe('"v2"');
    expect(saveBootstrap).toHaveBeenCalledWith('b1', snapshot);
  });

  it('shares one request between concurrent triggers, and a 304 changes nothing', async () => {
    const { result, applyBootstrap, etagRef } = mount(true, '"v1"');
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.refreshCatalog();
      window.dispatchEvent(new Event('focus'));
      second = result.current.refreshCatalog();
    });
    expect(second).toBe(first);
    expect(pending).toHaveLength(1);
    expect(pending[0]!.request.ifNoneMatch).toBe('"v1"');
    pending[0]!.answer({ status: 304, text: '' } as PlatformHttpResponse);
    await act(() => first);
    expect(applyBootstrap).not.toHaveBeenCalled();
    expect(etagRef.current).toBe('"v1"');
  });

  it.each([
    ['an unreachable back end', (p: Pending) => p.fail(new Error('unreachable'))],
    [
      'a changed answer the schema refuses',
      (p: Pending) => p.answer({ status: 200, text: JSON.stringify({ catalog: { catalog_version: 3 } }), etag: '"v3"' } as PlatformHttpResponse),
    ],
  ])('swallows %s: nothing applied or cached, the ETag kept, tried again at the next trigger', async (_, settle) => {
    const { result, etagRef, applyBootstrap, saveBootstrap } = mount(true, '"v1"');
    let done!: Promise<void>;
    act(() => {
      done = result.current.refreshCatalog();
    });
    settle(pending[0]!);
    await act(() => done);
    expect(applyBootstrap).not.toHaveBeenCalled();
    expect(saveBootstrap).not.toHaveBeenCalled();
    expect(etagRef.current).toBe('"v1"');
    act(() => void result.current.refreshCatalog());
    expect(pending).toHaveLength(2);
  });

  it('ticks every 30 s only while online, and asks after a PRODUCT_UNAVAILABLE refusal', async () => {
    vi.useFakeTimers();
    const { rerender } = mount(false);
    act(() => vi.advanceTimersByTime(SYNC_INTERVAL_MS));
    expect(pending).toHaveLength(0);
    rerender({ online: true, error: null });
    act(() => vi.advanceTimersByTime(SYNC_INTERVAL_MS - 1));
    expect(pending).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(pending).toHaveLength(1);
    pending[0]!.answer({ status: 304, text: '' } as PlatformHttpResponse);
    await flush();
    rerender({ online: true, error: new ApiError(409, 'PRODUCT_UNAVAILABLE', 'gone') });
    expect(pending).toHaveLength(2);
  });
});
