// The setup calls and the device key against the development back end's real handler: the shapes
// the wizard reads, the replayed registration, the primary refusal, the promotion, and the signed
// challenge, which the back end verifies against the registered public key.
import 'fake-indexeddb/auto';
import { CommandAttempts } from '@morvat/web/lib/command-id';
import { clearDeviceKeyPair, getDevicePublicKeyBase64, signDeviceChallenge } from '@morvat/web/lib/device-key';
import { beforeEach, describe, expect, it } from 'vitest';
import { useLoopbackDevServer } from '../../../../../tools/devserver/src/testing';
import { FakeNative } from '../../testing/fake-ipc';
import { loadActivePrimary, loadBranchChoices, promoteDevice, registerDevice, signInOwner } from './setup-actions';
import type { ApiCall, SetupDeps } from './setup-deps';

const loopback = useLoopbackDevServer();

/** A minimal client: JSON in and out, the session cookie kept, the error body's code on a refusal. */
function client(): ApiCall {
  let cookie = '';
  return async <T,>(method: string, path: string, body?: unknown) => {
    const headers: Record<string, string> = { accept: 'application/json', origin: 'https://pos.morvat.test' };
    if (cookie) headers.cookie = cookie;
    if (body !== undefined) headers['content-type'] = 'application/json';
    const res = await fetch(`${loopback.base}/api${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    cookie = res.headers.get('set-cookie')?.split(';')[0] ?? cookie;
    const text = await res.text();
    const parsed = text ? JSON.parse(text) : null;
    if (!res.ok) throw Object.assign(new Error(parsed?.error?.message), { name: 'ApiError', status: res.status, code: parsed?.error?.code });
    return parsed as T;
  };
}

function deps(): SetupDeps {
  return {
    ipc: new FakeNative().ipc,
    api: client(),
    attempts: new CommandAttempts(),
    publicKey: getDevicePublicKeyBase64,
    openStore: () => Promise.reject(new Error('not used')),
  };
}

beforeEach(() => clearDeviceKeyPair());

describe('setup against the development back end', () => {
  it('signs in, lists the branch, registers, refuses a second primary and promotes an extra device', async () => {
    const d = deps();
    await signInOwner(d, 'owner@morvat.test', 'morvat-dev-pass');
    const [branch, ...others] = await loadBranchChoices(d);
    expect(others).toEqual([]);
    expect(branch).toMatchObject({ branchId: loopback.dev.state.seed.branch.id, branchCode: loopback.dev.state.seed.branch.public_code });
    expect(await loadActivePrimary(d, branch!.branchId)).toBeNull();

    expect((await registerDevice(d, branch!.branchId, 'Counter', 'primary')).ok).toBe(true);
    expect((await loadActivePrimary(d, branch!.branchId))?.label).toBe('Counter');

    expect(await registerDevice(d, branch!.branchId, 'Second', 'primary')).toEqual({ ok: false, primaryExists: true });

    const extra = await registerDevice(d, branch!.branchId, 'Side', 'secondary');
    if (!extra.ok) throw new Error('registration refused');
    const promoted = await promoteDevice(d, extra.value);
    expect(promoted).toMatchObject({ ok: true, value: { kind: 'primary', version: extra.value.version + 1 } });
    expect((await loadActivePrimary(d, branch!.branchId))?.label).toBe('Side');
  });

  it('a replayed registration after a lost answer gives back the same device', async () => {
    const d = deps();
    await signInOwner(d, 'owner@morvat.test', 'morvat-dev-pass');
    const branchId = loopback.dev.state.seed.branch.id;
    const body = { label: 'Counter', kind: 'primary', public_key: await d.publicKey() };
    const commandId = d.attempts.idFor(`device.register:${branchId}`, body);
    // The first send reached the back end, but its answer never came back.
    await d.api('POST', `/v1/branches/${branchId}/devices`, { command_id: commandId, ...body });
    const retried = await registerDevice(d, branchId, 'Counter', 'primary');
    expect(retried.ok).toBe(true);
    const { devices } = await d.api<{ devices: unknown[] }>('GET', `/v1/branches/${branchId}/devices`);
    expect(devices).toHaveLength(1);
  });

  it('the registered device passes its challenge; a signature over another nonce does not', async () => {
    const d = deps();
    await signInOwner(d, 'owner@morvat.test', 'morvat-dev-pass');
    const registered = await registerDevice(d, loopback.dev.state.seed.branch.id, 'Counter', 'primary');
    if (!registered.ok) throw new Error('registration refused');
    const id = registered.value.id;

    const challenge = await d.api<{ nonce: string; challenge_token: string }>('POST', `/v1/devices/${id}/challenge`, {});
    const signature = await signDeviceChallenge(challenge.nonce);
    await expect(d.api('POST', `/v1/devices/${id}/verify`, { challenge_token: challenge.challenge_token, signature })).resolves.toMatchObject({
      device: { id },
    });

    const next = await d.api<{ nonce: string; challenge_token: string }>('POST', `/v1/devices/${id}/challenge`, {});
    const wrong = await signDeviceChallenge(`${next.nonce}x`);
    await expect(d.api('POST', `/v1/devices/${id}/verify`, { challenge_token: next.challenge_token, signature: wrong })).rejects.toMatchObject({
      code: 'INVALID_DEVICE_SIGNATURE',
    });
  });
});
