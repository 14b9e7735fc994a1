import { IDBFactory } from 'fake-indexeddb';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest } from '../../../platform/platform.ts';
import { isNetworkError, lockKey } from '../pos-shared.ts';
import { SessionEnds } from '../session-ends.ts';
import { bootstrapSnapshot, grant, order, staffSession, uuid } from '../testdata/records.ts';
import { usePosBootstrap } from './usePosBootstrap.ts';

vi.mock('./useCatalogRefresh.ts', () => ({ useCatalogRefresh: () => ({ refreshCatalog: () => Promise.resolve() }) }));

const BRANCH = uuid(900);
const DEVICE = uuid(800);

const snapshot = (name: string) => bootstrapSnapshot(BRANCH, name);

type Route = (request: PlatformHttpRequest) => { status: number; body?: unknown } | 'network';

let routes: Record<string, Route>;
let sent: string[];
let store: OfflineStore;

function json(status: number, body?: unknown) {
  return { status, text: body === undefined ? '' : JSON.stringify(body) };
}

beforeEach(async () => {
  sent = [];
  store = await IndexedDbOfflineStore.open(new IDBFactory());
  routes = {
    [`POST /v1/auth/branches/${BRANCH}/pos/${DEVICE}/lock-owner`]: () => ({ status: 204 }),
    [`GET /v1/branches/${BRANCH}/bootstrap`]: () => ({ status: 200, body: snapshot('وسط البلد') }),
    [`GET /v1/branches/${BRANCH}/pos-staff`]: () => ({ status: 200, body: { staff: [{ id: uuid(3), display_name: 'منى', role: 'cashier' }] } }),
    'GET /v1/staff-session/me': () => ({ status: 200, body: { staff_session: staffSession() } }),
    [`GET /v1/branches/${BRANCH}/orders`]: () => ({ status: 200, body: { orders: [order(1), { junk: true }] } }),
    [`GET /v1/branches/${BRANCH}/shifts`]: () => ({ status: 200, body: { shifts: [] } }),
    [`GET /v1/branches/${BRANCH}/table-sessions`]: () => ({ status: 200, body: { table_sessions: [] } }),
  };
  setPlatform({
    ...createBrowserPlatform(),
    openOfflineStore: () => Promise.resolve(store),
    http: async (request) => {
      const key = `${request.method} ${request.path}`;
      sent.push(key);
      const answer = routes[key]?.(request) ?? { status: 404, body: { error: { code: 'NOT_FOUND', message: 'no', correlation_id: 'c' } } };
      if (answer === 'network') throw new Error('connection refused');
      return json(answer.status, answer.body);
    },
  });
  setOnLine(true);
});

afterEach(() => {
  cleanup();
  setPlatform(null);
  store.close();
});

function setOnLine(value: boolean) {
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => value });
}

function mount() {
  const calls = { refreshOutbox: vi.fn(), syncNow: vi.fn(), setOnline: vi.fn() };
  const sessionEnds = new SessionEnds();
  const view = renderHook(({ online }: { online: boolean }) => {
    const [error, setError] = useState<unknown>(null);
    const storeRef = useRef<OfflineStore | null>(null);
    const reloadRef = useRef<(() => Promise<void>) | null>(null);
    const boot = usePosBootstrap({
      branchId: BRANCH,
      deviceId: DEVICE,
      storeRef,
      reloadRef,
      ...calls,
      setError,
      online,
      error,
      sessionEnds,
    });
    return { boot, error, reloadRef };
  }, { initialProps: { online: true } });
  return { ...view, calls, sessionEnds };
}

type Mounted = ReturnType<typeof mount>;

/** The first load (or the one under way) has ended: everything it shows is set in the same step. */
const loaded = ({ result }: Mounted) => waitFor(() => expect(result.current.boot.loading).toBe(false));

describe('usePosBootstrap', () => {
  it('loads online: owner lock first, then the reads; keeps valid records, caches the snapshot, syncs', async () => {
    const view = mount();
    const { result, calls } = view;
    await loaded(view);
    const { boot, error } = result.current;
    expect(error).toBeNull();
    expect(boot.loading).toBe(false);
    expect(sent[0]).toBe(`POST /v1/auth/branches/${BRANCH}/pos/${DEVICE}/lock-owner`);
    expect(boot.branchName).toBe('وسط البلد');
    expect(boot.orders.map((o) => o.id)).toEqual([uuid(1)]);
    expect(boot.staffSession?.display_name).toBe('منى');
    expect(await store.loadBootstrap(BRANCH)).toMatchObject({ branch: { settings: { name: 'وسط البلد' } } });
    expect(calls.refreshOutbox).toHaveBeenCalled();
    expect(calls.syncNow).toHaveBeenCalled();
    expect(calls.setOnline).not.toHaveBeenCalled();
  });

  it('shows the workspace before the snapshot is written; a write that fails is shown', async () => {
    let finishWrite!: (ok: boolean) => void;
    const written = new Promise<boolean>((resolve) => (finishWrite = resolve));
    const save = store.saveBootstrap.bind(store);
    vi.spyOn(store, 'saveBootstrap').mockImplementation(async (branch, value) => {
      if (!(await written)) throw new Error('disk full');
      return save(branch, value);
    });
    const view = mount();
    const { result } = view;
    await loaded(view);
    expect(result.current.boot.branchName).toBe('وسط البلد');
    expect(result.current.error).toBeNull();
    finishWrite(false);
    await waitFor(() => expect((result.current.error as Error | null)?.message).toBe('disk full'));
  });

  it('boots offline from the cache: cached catalogue, shift, stored orders and grant; nothing sent', async () => {
    await store.saveBootstrap(BRANCH, snapshot('من الكاش'));
    await store.saveActiveShift(BRANCH, null);
    await store.putOrder(order(7, { client_reference: 'أوفلاين', order_number: null }));
    await store.saveOfflineGrant(DEVICE, grant('2099-01-01T00:00:00.000Z'));
    await store.setMeta(lockKey(DEVICE), true);
    setOnLine(false);
    const view = mount();
    const { result, calls } = view;
    await loaded(view);
    expect(sent).toEqual([]);
    expect(result.current.boot).toMatchObject({ branchName: 'من الكاش', activeShift: null, deviceLocked: true });
    expect(result.current.boot.orders.map((o) => o.id)).toEqual([uuid(7)]);
    expect(result.current.boot.offlineGrant?.payload.display_name).toBe('منى');
    expect(calls.refreshOutbox).toHaveBeenCalled();
    expect(calls.syncNow).not.toHaveBeenCalled();
  });

  it('falls back to the cache when the back end is unreachable, and fails without one', async () => {
    routes[`POST /v1/auth/branches/${BRANCH}/pos/${DEVICE}/lock-owner`] = () => 'network';
    const bare = mount();
    await loaded(bare);
    expect(isNetworkError(bare.result.current.error)).toBe(true);
    expect(bare.result.current.boot.catalog).toBeNull();
    bare.unmount();

    await store.saveBootstrap(BRANCH, snapshot('من الكاش'));
    const cached = mount();
    await loaded(cached);
    expect(cached.result.current.boot.branchName).toBe('من الكاش');
    expect(isNetworkError(cached.result.current.error)).toBe(true);
    expect(cached.calls.setOnline).toHaveBeenCalledWith(false);
    expect(cached.calls.syncNow).not.toHaveBeenCalled();
  });

  it('refuses a 304 to an unconditional bootstrap read and a junk cached snapshot', async () => {
    routes[`GET /v1/branches/${BRANCH}/bootstrap`] = () => ({ status: 304 });
    const online = mount();
    await loaded(online);
    expect((online.result.current.error as Error).message).toBe('bootstrap: 304 without If-None-Match');

    await store.saveBootstrap(BRANCH, { catalog: 'junk' });
    setOnLine(false);
    const offline = mount();
    await loaded(offline);
    expect(offline.result.current.boot.catalog).toBeNull();
    expect(offline.result.current.error).toBeNull();
  });

  it('treats failed side reads as empty and still succeeds', async () => {
    routes[`GET /v1/branches/${BRANCH}/orders`] = () => ({ status: 500, body: { error: { code: 'INTERNAL', message: 'x', correlation_id: 'c' } } });
    routes['GET /v1/staff-session/me'] = () => 'network';
    const view = mount();
    const { result } = view;
    await loaded(view);
    expect(result.current.error).toBeNull();
    expect(result.current.boot.orders).toEqual([]);
    expect(result.current.boot.staffSession).toBeNull();
  });

  it('sends no owner lock in the load after an unlock, passes its failure up, and shares one reload', async () => {
    const view = mount();
    const { result } = view;
    await loaded(view);
    sent = [];
    await act(() => result.current.boot.loadWorkspace(true));
    expect(sent).not.toContain(`POST /v1/auth/branches/${BRANCH}/pos/${DEVICE}/lock-owner`);

    routes[`GET /v1/branches/${BRANCH}/bootstrap`] = () => ({ status: 403, body: { error: { code: 'FORBIDDEN', message: 'x', correlation_id: 'c' } } });
    await expect(act(() => result.current.boot.loadWorkspace(true))).rejects.toMatchObject({ code: 'FORBIDDEN' });

    routes[`GET /v1/branches/${BRANCH}/bootstrap`] = () => ({ status: 200, body: snapshot('تاني') });
    sent = [];
    const reload = result.current.reloadRef.current!;
    const [a, b] = [reload(), reload()];
    expect(a).toBe(b);
    await act(() => a);
    expect(sent.filter((key) => key.endsWith('/bootstrap'))).toHaveLength(1);
  });

  it('reads only the staff list when the network returns to a workspace that has none', async () => {
    setOnLine(false);
    await store.saveBootstrap(BRANCH, snapshot('من الكاش'));
    await store.putOrder(order(7, { client_reference: 'أوفلاين', order_number: null }));
    const view = mount();
    const { result, rerender } = view;
    await loaded(view);
    rerender({ online: false });
    setOnLine(true);
    rerender({ online: true });
    await waitFor(() => expect(result.current.boot.staffList.map((s) => s.display_name)).toEqual(['منى']));
    expect(sent).toEqual([`GET /v1/branches/${BRANCH}/pos-staff`]);
    expect(result.current.boot.orders.map((o) => o.id)).toEqual([uuid(7)]);
  });

  it('ends a staff session the back end still holds for a device locked offline, before any unlock is sent', async () => {
    await store.setMeta(lockKey(DEVICE), true);
    routes[`POST /v1/devices/${DEVICE}/lock`] = () => ({ status: 204 });
    const view = mount();
    const { result, sessionEnds } = view;
    const track = vi.spyOn(sessionEnds, 'track');
    await loaded(view);
    expect(sent).toContain(`POST /v1/devices/${DEVICE}/lock`);
    expect(track).toHaveBeenCalledTimes(1); // an unlock waits for it
    expect(result.current.boot.staffSession).toBeNull();
    expect(result.current.boot.deviceLocked).toBe(true);
  });
});
