import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { OutboxItem } from '@morvat/offline/offline-store';
import { ApiError, api } from '../api/client.ts';
import { createBrowserPlatform, setPlatform } from '../platform/platform.ts';
import { CommandAttempts } from './command-id.ts';
import { clearStoredDevice, readStoredDevice, storeDevice } from './device-identity.ts';
import { createDeviceRegistration, KEY_PROBE_LIMIT, type DeviceRegistration } from './device-registration.ts';
import { DEVICE_MESSAGES, UserFacingError } from './messages.ts';
import { BRANCH, device, deviceId, FakeDeviceBackend, FakeKeys } from './testdata/fake-device-backend.ts';

let backend: FakeDeviceBackend;
let keys: FakeKeys;
let outbox: Array<Partial<OutboxItem>>;
let platformKind: 'browser' | 'desktop';
let closed: number;
let registration: DeviceRegistration;

function build(): DeviceRegistration {
  return createDeviceRegistration({
    api,
    keys,
    attempts: new CommandAttempts(),
    platform: () => ({
      kind: platformKind,
      openOfflineStore: async () =>
        ({
          listOutbox: async () => outbox as OutboxItem[],
          close: () => {
            closed += 1;
          },
        }) as never,
    }),
    storeDevice: (d) => storeDevice(d),
    clearStoredDevice: () => clearStoredDevice(),
  });
}

beforeEach(() => {
  backend = new FakeDeviceBackend();
  keys = new FakeKeys();
  outbox = [];
  platformKind = 'browser';
  closed = 0;
  localStorage.clear();
  setPlatform({ ...createBrowserPlatform(), http: backend.platform });
  registration = build();
});

afterEach(() => setPlatform(null));

const registrations = () => backend.sent('POST', /^\/v1\/branches\/[^/]+\/devices$/);
const challenges = () => backend.sent('POST', /\/challenge$/).map((r) => r.path.split('/')[3]);

describe('proveDeviceKey', () => {
  it.each([
    ['the key the device was registered with', 'verified', () => backend.add(device(1), 'PUBLICKEY1')],
    ['a revoked device', 'revoked', () => backend.add(device(1, { status: 'revoked' }), 'PUBLICKEY1')],
    ['an id the account does not have', 'not_found', () => device(1)],
    ['another key', 'key_mismatch', () => backend.add(device(1), 'SOMEONE-ELSE')],
    ['nobody signed in', 'unavailable', () => ((backend.signedIn = false), device(1))],
    ['a refused session', 'unavailable', () => (backend.fail('POST', /challenge$/, { status: 403, code: 'FORBIDDEN' }), backend.add(device(1), 'PUBLICKEY1'))],
    ['no network', 'unavailable', () => (backend.fail('POST', /challenge$/, 'network'), backend.add(device(1), 'PUBLICKEY1'))],
    ['a verify that fails on the server', 'unavailable', () => (backend.fail('POST', /verify$/, { status: 500, code: 'INTERNAL' }), backend.add(device(1), 'PUBLICKEY1'))],
  ] as const)('with %s gives %s', async (_, kind, arrange) => {
    keys.key = 'PUBLICKEY1';
    const target = arrange();
    const check = await registration.proveDeviceKey(target.id);
    expect(check.kind).toBe(kind);
    if (check.kind === 'verified') expect(check.device.id).toBe(target.id);
    // Read-only: nothing stored, no key made or removed.
    expect(readStoredDevice()).toEqual({ id: null, label: null });
    expect([keys.key, keys.made]).toEqual(['PUBLICKEY1', 0]);
  });

  it('without a stored key answers key_missing, makes none and sends no verify', async () => {
    backend.add(device(1));
    expect(await registration.proveDeviceKey(deviceId(1))).toEqual({ kind: 'key_missing' });
    expect([keys.key, keys.made]).toEqual([null, 0]);
    expect(backend.sent('POST', /verify$/)).toEqual([]);
  });

  it('gives up on a challenge that does not answer in time', async () => {
    setPlatform({ ...createBrowserPlatform(), http: () => new Promise(() => undefined) });
    const check = await registration.proveDeviceKey(deviceId(1), 30);
    expect(check.kind).toBe('unavailable');
    expect(check.kind === 'unavailable' && check.error instanceof ApiError && check.error.code).toBe('NETWORK');
  });
});

describe('countUnsyncedOutbox', () => {
  it('counts every branch, leaving out accepted entries and resolved refusals; closes only a browser store', async () => {
    outbox = [
      { branch_id: BRANCH, status: 'pending' },
      { branch_id: 'another-branch', status: 'syncing' },
      { branch_id: BRANCH, status: 'unknown' },
      { branch_id: BRANCH, status: 'accepted' },
      { branch_id: BRANCH, status: 'rejected', resolution: null },
      { branch_id: BRANCH, status: 'conflict', resolution: 'discarded' },
    ];
    expect(await registration.countUnsyncedOutbox()).toBe(4);
    expect(closed).toBe(1);
    platformKind = 'desktop';
    expect(await registration.countUnsyncedOutbox()).toBe(4);
    expect(closed).toBe(1);
  });
});

describe('findDeviceForLocalKey', () => {
  it('tries at most the 20 newest active keyed devices, newest first, never a revoked or keyless one', async () => {
    const devices = Array.from({ length: 25 }, (_, i) => backend.add(device(i + 1)));
    devices.push(backend.add(device(40, { status: 'revoked' })), backend.add(device(41, { has_public_key: false })));
    keys.key = 'PUBLICKEY1';
    expect(await registration.findDeviceForLocalKey(devices)).toBeNull();
    expect(challenges()).toEqual(Array.from({ length: KEY_PROBE_LIMIT }, (_, i) => deviceId(25 - i)));
  });

  it('stops at the device its key proves', async () => {
    const devices = [1, 2, 3, 4].map((n) => backend.add(device(n), n === 2 ? 'PUBLICKEY1' : `KEY-${n}`));
    keys.key = 'PUBLICKEY1';
    expect((await registration.findDeviceForLocalKey(devices))?.id).toBe(deviceId(2));
    expect(challenges()).toEqual([deviceId(4), deviceId(3), deviceId(2)]);
  });

  it('fails the search when a probe gets no answer: no match would be a guess', async () => {
    const devices = [1, 2, 3].map((n) => backend.add(device(n), n === 1 ? 'PUBLICKEY1' : `KEY-${n}`));
    keys.key = 'PUBLICKEY1';
    backend.fail('POST', new RegExp(`${deviceId(2)}/challenge$`), 'network');
    await expect(registration.findDeviceForLocalKey(devices)).rejects.toMatchObject({ code: 'NETWORK' });
    expect(challenges()).toEqual([deviceId(3), deviceId(2)]);
  });
});

describe('registerThisBrowser', () => {
  it('registers a fresh page with a new key, stores its id and label, and releases the command id', async () => {
    const result = await registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' });
    expect(result.recovered).toBe(false);
    expect(result.device).toMatchObject({ label: 'الكاونتر', kind: 'primary' });
    expect(registrations()[0]!.body).toMatchObject({ label: 'الكاونتر', kind: 'primary', public_key: 'PUBLICKEY1' });
    expect(readStoredDevice()).toEqual({ id: result.device.id, label: 'الكاونتر' });
    // Nothing was searched: the page had no key.
    expect(backend.sent('GET', /devices$/)).toEqual([]);
  });

  it('finds the device of a stored key again instead of creating one', async () => {
    backend.add(device(7, { label: 'القديم' }), 'PUBLICKEY1');
    keys.key = 'PUBLICKEY1';
    outbox = [{ status: 'pending' }];
    const result = await registration.registerThisBrowser(BRANCH, { label: 'جديد', kind: 'secondary' });
    expect(result).toMatchObject({ recovered: true, device: { id: deviceId(7) } });
    expect(registrations()).toEqual([]);
    expect(readStoredDevice()).toEqual({ id: deviceId(7), label: 'القديم' });
  });

  it('discards a key that matches nothing and registers with a new one', async () => {
    backend.add(device(7), 'SOMEONE-ELSE');
    keys.key = 'STALE';
    storeDevice({ id: deviceId(7), label: 'قديم' });
    await registration.registerThisBrowser(BRANCH, { label: 'جديد', kind: 'secondary' });
    expect(registrations()[0]!.body?.public_key).toBe('PUBLICKEY1');
    expect(keys.key).toBe('PUBLICKEY1');
  });

  it('replays the same key and command id after a registration that got no answer', async () => {
    backend.fail('POST', /\/devices$/, 'network');
    await expect(registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' })).rejects.toMatchObject({ code: 'NETWORK' });
    expect(readStoredDevice().id).toBeNull();
    await registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' });
    const [first, second] = registrations();
    expect(second!.body).toEqual(first!.body);
    expect(keys.made).toBe(1);
  });

  it('finds the device whose reply was lost once applied: one device, the first key', async () => {
    backend.fail('POST', /\/devices$/, 'drop');
    await expect(registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' })).rejects.toMatchObject({ code: 'NETWORK' });
    const again = await registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' });
    expect(again.recovered).toBe(true);
    expect(backend.devices.size).toBe(1);
    expect(backend.devices.get(again.device.id)?.key).toBe('PUBLICKEY1');
  });

  it('starts the next attempt with a new key and command id after a definite refusal', async () => {
    backend.fail('POST', /\/devices$/, { status: 422, code: 'VALIDATION_FAILED' });
    await expect(registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' })).rejects.toMatchObject({
      code: 'VALIDATION_FAILED',
    });
    await registration.registerThisBrowser(BRANCH, { label: 'الكاونتر', kind: 'primary' });
    const [first, second] = registrations();
    expect(second!.body?.public_key).toBe('PUBLICKEY2');
    expect(second!.body?.command_id).not.toBe(first!.body?.command_id);
  });

  it('refuses while the outbox holds unsynced work: nothing sent, nothing local changed', async () => {
    keys.key = 'STALE';
    storeDevice({ id: deviceId(7), label: 'قديم' });
    outbox = [{ status: 'pending' }];
    const refusal = registration.registerThisBrowser(BRANCH, { label: 'جديد', kind: 'primary' });
    await expect(refusal).rejects.toEqual(new UserFacingError(DEVICE_MESSAGES.unsyncedBlocksRegistration));
    expect(registrations()).toEqual([]);
    expect(keys.key).toBe('STALE');
    expect(readStoredDevice()).toEqual({ id: deviceId(7), label: 'قديم' });
  });

  it('registers nothing and deletes nothing when a probe of the search gets no answer', async () => {
    backend.add(device(7), 'SOMEONE-ELSE');
    keys.key = 'STALE';
    storeDevice({ id: deviceId(7), label: 'قديم' });
    backend.fail('POST', /challenge$/, 'network');
    await expect(registration.registerThisBrowser(BRANCH, { label: 'جديد', kind: 'primary' })).rejects.toBeInstanceOf(ApiError);
    expect(registrations()).toEqual([]);
    expect(keys.key).toBe('STALE');
    expect(readStoredDevice().id).toBe(deviceId(7));
  });
});

describe('promoteToPrimary', () => {
  it('sends the version it expects, and releases the command id once the back end has answered', async () => {
    const target = backend.add(device(3, { version: 4 }));
    backend.primaryHasPendingSync = true;
    await expect(registration.promoteToPrimary(target)).rejects.toMatchObject({ code: 'PRIMARY_HAS_PENDING_SYNC' });
    backend.fail('POST', /promote-primary$/, 'network');
    await expect(registration.promoteToPrimary(target)).rejects.toMatchObject({ code: 'NETWORK' });
    backend.primaryHasPendingSync = false;
    expect(await registration.promoteToPrimary(target)).toMatchObject({ id: target.id, kind: 'primary', version: 5 });
    const sent = backend.sent('POST', /promote-primary$/).map((r) => r.body);
    expect(sent.map((body) => body?.expected_version)).toEqual([4, 4, 4]);
    // A refusal is answered: the retry is a new command. A lost answer is replayed under its id.
    expect(sent[1]!.command_id).not.toBe(sent[0]!.command_id);
    expect(sent[2]!.command_id).toBe(sent[1]!.command_id);
  });
});
