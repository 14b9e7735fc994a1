import { IDBFactory } from 'fake-indexeddb';
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { UserFacingError } from '../../../lib/messages.ts';
import { createBrowserPlatform, setPlatform } from '../../../platform/platform.ts';
import { lockKey } from '../pos-shared.ts';
import { SessionEnds } from '../session-ends.ts';
import { grant, staffSession, uuid } from '../testdata/records.ts';
import { LOCK_REFUSED_MESSAGE, useDeviceLock, type DeviceLockDeps } from './useDeviceLock.ts';

const DEVICE = uuid(800);
let store: OfflineStore;
let sent: string[];
let grantAnswer: { status: number; body: unknown };

beforeEach(async () => {
  sent = [];
  store = await IndexedDbOfflineStore.open(new IDBFactory());
  grantAnswer = { status: 200, body: { grant: grant('2099-01-01T00:00:00.000Z', 'جديد') } };
  setPlatform({
    ...createBrowserPlatform(),
    http: async (request) => {
      sent.push(`${request.method} ${request.path}`);
      if (request.path.endsWith('/offline-grant')) return { status: grantAnswer.status, text: JSON.stringify(grantAnswer.body) };
      return { status: 204, text: '' };
    },
  });
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => true });
});

afterEach(() => {
  cleanup();
  setPlatform(null);
  store.close();
});

function deps(overrides: Partial<DeviceLockDeps> = {}): DeviceLockDeps {
  return {
    deviceId: DEVICE,
    online: true,
    storeRef: { current: store },
    hasFailedOps: false,
    whenIdle: () => Promise.resolve(),
    loadWorkspace: vi.fn(() => Promise.resolve()),
    setDeviceLocked: vi.fn(),
    setStaffSession: vi.fn(),
    setOfflineGrant: vi.fn(),
    setError: vi.fn(),
    sessionEnds: new SessionEnds(),
    ...overrides,
  };
}

describe('useDeviceLock', () => {
  it('refuses to lock while a background command has failed, changing nothing', async () => {
    const d = deps({ hasFailedOps: true });
    const { result } = renderHook(() => useDeviceLock(d));
    await act(() => result.current.handleLock());
    expect(d.setError).toHaveBeenCalledWith(new UserFacingError(LOCK_REFUSED_MESSAGE));
    expect(d.setStaffSession).not.toHaveBeenCalled();
    expect(await store.getMeta(lockKey(DEVICE))).toBeNull();
  });

  it('locks after the queue is idle; offline it stores the flag and sends nothing', async () => {
    const order: string[] = [];
    const d = deps({
      online: false,
      whenIdle: () => Promise.resolve().then(() => void order.push('idle')),
      setStaffSession: vi.fn(() => void order.push('session cleared')),
    });
    const { result } = renderHook(() => useDeviceLock(d));
    await act(() => result.current.handleLock());
    expect(order).toEqual(['idle', 'session cleared']);
    expect(d.setDeviceLocked).toHaveBeenCalledWith(true);
    expect(await store.getMeta(lockKey(DEVICE))).toBe(true);
    expect(sent).toEqual([]);

    const online = deps();
    const { result: onlineLock } = renderHook(() => useDeviceLock(online));
    await act(() => onlineLock.current.handleLock());
    expect(sent).toEqual([`POST /v1/devices/${DEVICE}/lock`]);
  });

  it('holds an unlock until the lock under way is stored and answered by the back end', async () => {
    // Otherwise the lock's request can land after the unlock's and end the session it opened.
    const events: string[] = [];
    let answerLock!: () => void;
    const lockAnswered = new Promise<void>((resolve) => (answerLock = resolve));
    setPlatform({
      ...createBrowserPlatform(),
      http: async (request) => {
        events.push(`sent ${request.path.split('/').pop()}`);
        await lockAnswered;
        events.push('lock answered');
        return { status: 204, text: '' };
      },
    });
    const d = deps();
    const { result } = renderHook(() => useDeviceLock(d));
    let locking!: Promise<void>;
    act(() => void (locking = result.current.handleLock()));
    await vi.waitFor(() => expect(d.setDeviceLocked).toHaveBeenCalledWith(true)); // the lock screen shows: a PIN can be typed
    const unlock = result.current.whenLockSettled().then(() => void events.push('unlock may go'));
    // The lock's request goes out after its store write; the unlock may not go before it is answered.
    await vi.waitFor(() => expect(events).toEqual(['sent lock']));
    answerLock();
    await act(() => Promise.all([locking, unlock]));
    expect(events).toEqual(['sent lock', 'lock answered', 'unlock may go']);
    expect(await store.getMeta(lockKey(DEVICE))).toBe(true);
  });

  it('unlocks: clears the flag, reloads after unlock, then applies the fresh grant over the cached one', async () => {
    await store.setMeta(lockKey(DEVICE), true);
    const steps: string[] = [];
    const d = deps({
      loadWorkspace: vi.fn(async (duringUnlock?: boolean) => void steps.push(`reload ${duringUnlock}`)),
      setOfflineGrant: vi.fn(() => void steps.push('grant')),
    });
    const { result } = renderHook(() => useDeviceLock(d));
    await act(() => result.current.handleUnlockSuccess(staffSession()));
    expect(await store.getMeta(lockKey(DEVICE))).toBe(false);
    expect(d.setDeviceLocked).toHaveBeenCalledWith(false);
    expect(steps).toEqual(['reload true', 'grant']);
    expect((await store.loadOfflineGrant<{ payload: { display_name: string } }>(DEVICE))?.payload.display_name).toBe('جديد');
  });

  it('opens all the same when a secondary device gets no grant, and passes a failed reload up', async () => {
    grantAnswer = { status: 403, body: { error: { code: 'FORBIDDEN', message: 'x', correlation_id: 'c' } } };
    const d = deps();
    const { result } = renderHook(() => useDeviceLock(d));
    await act(() => result.current.handleUnlockSuccess(staffSession()));
    expect(d.setOfflineGrant).not.toHaveBeenCalled();

    const failing = deps({ loadWorkspace: () => Promise.reject(new Error('reload failed')) });
    const { result: second } = renderHook(() => useDeviceLock(failing));
    await expect(second.current.handleUnlockSuccess(staffSession())).rejects.toThrow('reload failed');
  });
});
