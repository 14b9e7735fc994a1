import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StoredDeviceCheck } from '../../../lib/device-registration.ts';
import { BRANCH, device } from '../../../lib/testdata/fake-device-backend.ts';
import { reconcileDeviceIdentity, useDeviceIdentity, type DeviceIdentityDeps } from './useDeviceIdentity.ts';

const ID = device(1).id;

function deps(
  check: StoredDeviceCheck | (() => Promise<StoredDeviceCheck>),
  overrides: { readStoredDevice?: DeviceIdentityDeps['readStoredDevice']; online?: () => boolean; countUnsyncedOutbox?: () => Promise<number> } = {},
) {
  return {
    readStoredDevice: overrides.readStoredDevice ?? (() => ({ id: ID, label: 'القديم' })),
    storeDevice: vi.fn(),
    online: overrides.online ?? (() => true),
    proveDeviceKey: vi.fn(typeof check === 'function' ? check : () => Promise.resolve(check)),
    countUnsyncedOutbox: vi.fn(overrides.countUnsyncedOutbox ?? (() => Promise.resolve(0))),
  } satisfies DeviceIdentityDeps;
}

afterEach(cleanup);

describe('reconcileDeviceIdentity', () => {
  it('asks nobody without a stored id, or while the page is offline', async () => {
    const none = deps({ kind: 'revoked' }, { readStoredDevice: () => ({ id: null, label: null }) });
    expect(await reconcileDeviceIdentity(BRANCH, none)).toEqual({ state: 'unregistered' });
    const offline = deps({ kind: 'revoked' }, { online: () => false });
    expect(await reconcileDeviceIdentity(BRANCH, offline)).toEqual({ state: 'ready', deviceId: ID, label: 'القديم' });
    expect([none.proveDeviceKey, offline.proveDeviceKey, offline.countUnsyncedOutbox].map((f) => f.mock.calls.length)).toEqual([0, 0, 0]);
  });

  it('takes a new label from a verified device and stores it; the same label writes nothing; neither counts the outbox', async () => {
    const renamed = deps({ kind: 'verified', device: device(1, { label: 'الجديد' }) });
    expect(await reconcileDeviceIdentity(BRANCH, renamed)).toEqual({ state: 'ready', deviceId: ID, label: 'الجديد' });
    expect(renamed.storeDevice).toHaveBeenCalledWith({ id: ID, label: 'الجديد' });
    const same = deps({ kind: 'verified', device: device(1, { label: 'القديم' }) });
    await reconcileDeviceIdentity(BRANCH, same);
    expect(same.storeDevice).not.toHaveBeenCalled();
    expect([renamed.countUnsyncedOutbox, same.countUnsyncedOutbox].map((f) => f.mock.calls.length)).toEqual([0, 0]);
  });

  it('opens a page verified for another branch, since its count is not read (unknown)', async () => {
    const elsewhere = deps({ kind: 'verified', device: device(1, { branch_id: '99999999-9999-4999-8999-999999999999' }) });
    expect((await reconcileDeviceIdentity(BRANCH, elsewhere)).state).toBe('ready');
  });

  it('sends an unknown device to the foreign gate only when the outbox is empty; a failed count is work', async () => {
    expect(await reconcileDeviceIdentity(BRANCH, deps({ kind: 'not_found' }))).toMatchObject({ state: 'replace', cause: 'foreign' });
    const failedCount = deps({ kind: 'not_found' }, { countUnsyncedOutbox: () => Promise.reject(new Error('store')) });
    expect(await reconcileDeviceIdentity(BRANCH, failedCount)).toMatchObject({ state: 'ready', deviceId: ID });
  });

  it('reads a revoked device with the count of that moment', async () => {
    const revoked = deps({ kind: 'revoked' }, { countUnsyncedOutbox: () => Promise.resolve(3) });
    expect(await reconcileDeviceIdentity(BRANCH, revoked)).toEqual({ state: 'revoked', deviceId: ID, label: 'القديم', unsyncedCount: 3 });
  });

  it('opens on the stored device when the reconciliation itself fails', async () => {
    const broken = deps(() => Promise.reject(new Error('unexpected')));
    expect(await reconcileDeviceIdentity(BRANCH, broken)).toEqual({ state: 'ready', deviceId: ID, label: 'القديم' });
  });
});

describe('useDeviceIdentity', () => {
  it('is null while checking, then leaves for the revoked gate when told, with the count read then', async () => {
    let answer!: (check: StoredDeviceCheck) => void;
    const d = deps(() => new Promise((resolve) => (answer = resolve)), { countUnsyncedOutbox: () => Promise.resolve(2) });
    const { result } = renderHook(() => useDeviceIdentity(BRANCH, d));
    expect(result.current.identity).toBeNull();
    await act(async () => answer({ kind: 'unavailable', error: new Error('offline') }));
    expect(result.current.identity).toEqual({ state: 'ready', deviceId: ID, label: 'القديم' });
    act(() => result.current.markRevoked());
    await waitFor(() => expect(result.current.identity).toEqual({ state: 'revoked', deviceId: ID, label: 'القديم', unsyncedCount: 2 }));
    act(() => result.current.adopt(device(9, { label: 'مسجّل' })));
    expect(result.current.identity).toEqual({ state: 'ready', deviceId: device(9).id, label: 'مسجّل' });
  });

  it('drops a result that arrives after unmount', async () => {
    let answer!: (check: StoredDeviceCheck) => void;
    const d = deps(() => new Promise((resolve) => (answer = resolve)));
    const { result, unmount } = renderHook(() => useDeviceIdentity(BRANCH, d));
    unmount();
    await act(async () => answer({ kind: 'revoked' }));
    expect(result.current.identity).toBeNull();
  });
});
