import { act, cleanup, renderHook } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import type { OfflineStore, OutboxInput } from '@morvat/offline/offline-store';
import { notifyNetworkFailure } from '../../../platform/network-failure.ts';
import { setPlatform } from '../../../platform/platform.ts';
import { syncPillView } from '../sync-pill-view.ts';
import { BRANCH, DEVICE, FakePosBackEnd } from '../testdata/fake-pos-backend.ts';
import { HEALTH_PROBE_TIMEOUT_MS, useOutboxSync } from './useOutboxSync.ts';

let back: FakePosBackEnd;
let browserOnline = true;

beforeEach(() => {
  back = new FakePosBackEnd();
  setPlatform(back.platform());
  browserOnline = true;
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => browserOnline);
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setPlatform(null);
});

const input = (n: number): OutboxInput => ({
  command_id: `eeeeeeee-0000-4000-8000-00000000000${n}`,
  command_type: 'order.create_draft',
  schema_version: 1,
  branch_id: BRANCH,
  device_id: DEVICE,
  aggregate_id: `ffffffff-0000-4000-8000-00000000000${n}`,
  occurred_at: '2026-07-01T10:00:00.000Z',
  payload: { service_mode: 'takeaway', table_session_id: null },
});

async function mount(store: OfflineStore | null = null) {
  const synced: number[] = [];
  const reloads: number[] = [];
  const hook = renderHook(() =>
    useOutboxSync({
      branchId: BRANCH,
      deviceId: DEVICE,
      storeRef: { current: store },
      reloadRef: { current: () => reloads.push(1) },
      onSynced: (count) => synced.push(count),
    }),
  );
  return { ...hook, synced, reloads, health: () => back.count('/health', 'GET') };
}

const tick = () => act(() => vi.advanceTimersByTime(30_000));
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));
const json = (status: number, text: string) => ({ status, text });

/** Polls with real timeouts (the interval timer is fake here). */
async function until(check: () => void, ms = 2000): Promise<void> {
  for (const end = Date.now() + ms; ; ) {
    try {
      check();
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    }
  }
}

describe('the online judgement', () => {
  it.each([
    ['a 2xx JSON answer keeps it online', json(200, '{"status":"ok"}'), true],
    ['a 500 takes it offline', json(500, '{"error":{"code":"INTERNAL","message":"x","correlation_id":"c"}}'), false],
    ["a captive portal's page takes it offline", json(200, '<html>login</html>'), false],
    ['an empty 204 takes it offline', json(204, ''), false],
  ])("the tick's probe: %s", async (_, answer, stays) => {
    back.healthAnswer = answer;
    const ws = await mount();
    await tick();
    await settle();
    expect(ws.health()).toBe(1);
    expect(ws.result.current.online).toBe(stays);
    expect(syncPillView(ws.result.current.online, 0).word).toBe(stays ? 'متصل' : 'أوفلاين');
  });

  it('takes it offline within the probe\'s own 5000 ms when /health does not answer', async () => {
    vi.useFakeTimers();
    back.fail('/health', 'hold');
    const ws = await mount();
    await act(() => vi.advanceTimersByTimeAsync(30_000 + HEALTH_PROBE_TIMEOUT_MS - 1));
    expect(ws.result.current.online).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(ws.result.current.online).toBe(false);
    expect(ws.health()).toBe(1);
  });

  it('starts one probe for two transport failures reported while it runs, and none after unmount', async () => {
    back.fail('/health', 'hold');
    const ws = await mount();
    act(() => {
      notifyNetworkFailure();
      notifyNetworkFailure();
    });
    expect(ws.health()).toBe(1);
    back.release();
    await settle();
    expect(ws.result.current.online).toBe(true);
    ws.unmount();
    notifyNetworkFailure();
    await tick();
    expect(ws.health()).toBe(1);
  });

  it('while offline, the first tick whose /health answers goes online and reloads once; a failed read changes nothing', async () => {
    const ws = await mount();
    act(() => ws.result.current.setOnline(false));
    back.fail('/health', 'network');
    await tick();
    await settle();
    expect(ws.result.current.online).toBe(false);
    expect(ws.reloads).toEqual([]);
    await tick();
    await settle();
    expect(ws.result.current.online).toBe(true);
    expect(ws.reloads).toEqual([1]);
  });

  it('follows the browser: "offline" changes only the state, "online" synchronises at once; no network, no tick', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    await store.enqueueOutbox(input(1));
    const ws = await mount(store);
    browserOnline = false;
    act(() => void window.dispatchEvent(new Event('offline')));
    expect(ws.result.current.online).toBe(false);
    await tick();
    expect(back.requests).toEqual([]);
    browserOnline = true;
    act(() => void window.dispatchEvent(new Event('online')));
    expect(ws.result.current.online).toBe(true);
    await until(() => expect(ws.synced).toEqual([1]));
    expect(back.count('/v1/branches')).toBe(1);
  });
});

describe('synchronising', () => {
  it('without a network in the browser sends nothing and only reads the list', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    await store.enqueueOutbox(input(1));
    const ws = await mount(store);
    browserOnline = false;
    const items = await act(() => ws.result.current.syncAndList());
    expect(items?.map((i) => i.status)).toEqual(['pending']);
    expect(ws.result.current.outboxCounts).toEqual({ pending: 1 });
    expect(back.requests).toEqual([]);
  });

  it('reports the accepted count, keeps accepted items listed and drops resolved ones', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    await store.enqueueOutboxBatch([input(1), input(2), input(3)]);
    const ws = await mount(store);
    const items = await act(() => ws.result.current.syncAndList());
    expect(ws.synced).toEqual([3]);
    expect(items?.map((i) => i.status)).toEqual(['accepted', 'accepted', 'accepted']);
    await store.enqueueOutbox(input(4));
    await store.updateOutboxItem(input(4).command_id, { status: 'rejected', resolution: 'discarded' });
    await act(() => ws.result.current.refreshOutbox());
    expect(ws.result.current.outboxCounts).toEqual({ accepted: 3 });
  });

  it('a refresh reads the counts, never the whole list', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    const list = vi.spyOn(store, 'listOutbox');
    vi.spyOn(store, 'countOutbox').mockResolvedValue({ pending: 2, accepted: 900 });
    const ws = await mount(store);
    await act(() => ws.result.current.refreshOutbox());
    expect(ws.result.current.outboxCounts).toEqual({ pending: 2, accepted: 900 });
    expect(list).not.toHaveBeenCalled();
  });

  it('uses one worker, so a second synchronisation during a flush pushes nothing', async () => {
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    await store.enqueueOutbox(input(1));
    const ws = await mount(store);
    back.fail((r) => r.path.endsWith('/sync/push'), 'hold');
    const first = ws.result.current.syncAndList();
    await until(() => expect(back.count('/v1/branches')).toBe(1));
    await act(() => ws.result.current.syncAndList());
    back.release();
    await act(() => first);
    expect(back.count('/v1/branches')).toBe(1);
    expect(ws.synced).toEqual([1]);
  });
});
