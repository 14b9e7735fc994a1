import { describe, expect, it } from 'vitest';
import type { AppState } from '../../platform/ipc-contract';
import { appState, FakeNative } from '../../testing/fake-ipc';
import {
  activate,
  canContinue,
  downloadBranchData,
  LOW_DISK_BYTES,
  loadActivePrimary,
  loadBranchChoices,
  promoteDevice,
  registerDevice,
  runReadinessChecks,
} from './setup-actions';
import { branch, device, FakeApi, FakeApiError, setupDeps } from './testing';

const REGISTER = 'POST /v1/branches/b-1/devices';

function registration(api: FakeApi, answers: (() => unknown)[]) {
  let n = 0;
  api.on(REGISTER, () => {
    const answer = answers[Math.min(n++, answers.length - 1)]!;
    return answer();
  });
}

const lost = () => {
  throw new FakeApiError(0, 'NETWORK');
};

describe('registerDevice', () => {
  it('replays the same command id after a lost answer and releases it on success', async () => {
    const api = new FakeApi();
    registration(api, [lost, () => ({ device: device() }), () => ({ device: device() })]);
    const { deps } = setupDeps(new FakeNative().ipc, api);

    const first = await registerDevice(deps, 'b-1', 'Counter', 'primary');
    expect(first).toMatchObject({ ok: false, error: { code: 'NETWORK' } });
    expect(await registerDevice(deps, 'b-1', 'Counter', 'primary')).toEqual({ ok: true, value: device() });
    await registerDevice(deps, 'b-1', 'Counter', 'primary');

    const [lostBody, replay, afterSuccess] = api.bodies(REGISTER) as { command_id: string }[];
    expect(lostBody).toEqual({ command_id: expect.any(String), label: 'Counter', kind: 'primary', public_key: expect.stringMatching(/==$/) });
    expect(replay!.command_id).toBe(lostBody!.command_id);
    expect(afterSuccess!.command_id).not.toBe(lostBody!.command_id);
  });

  it.each([
    ['label', ['Counter', 'primary'], ['Front counter', 'primary']],
    ['kind', ['Counter', 'primary'], ['Counter', 'secondary']],
  ] as const)('renews the command id when the %s changes', async (_what, [label1, kind1], [label2, kind2]) => {
    const api = new FakeApi();
    registration(api, [lost]);
    const { deps } = setupDeps(new FakeNative().ipc, api);
    await registerDevice(deps, 'b-1', label1, kind1);
    await registerDevice(deps, 'b-1', label2, kind2);
    const [a, b] = api.bodies(REGISTER) as { command_id: string }[];
    expect(b!.command_id).not.toBe(a!.command_id);
  });

  it('turns PRIMARY_DEVICE_EXISTS into the primary-exists result and other refusals into errors', async () => {
    const api = new FakeApi();
    registration(api, [
      () => {
        throw new FakeApiError(409, 'PRIMARY_DEVICE_EXISTS');
      },
      () => {
        throw new FakeApiError(403, 'FORBIDDEN');
      },
    ]);
    const { deps } = setupDeps(new FakeNative().ipc, api);
    expect(await registerDevice(deps, 'b-1', 'Counter', 'primary')).toEqual({ ok: false, primaryExists: true });
    expect(await registerDevice(deps, 'b-1', 'Counter', 'primary')).toMatchObject({ ok: false, error: { code: 'FORBIDDEN' } });
  });

  it('returns a failure of the key store as the error, sending nothing', async () => {
    const api = new FakeApi();
    const { deps } = setupDeps(new FakeNative().ipc, api);
    deps.publicKey = () => Promise.reject(new Error('Failed to store device key'));
    expect(await registerDevice(deps, 'b-1', 'Counter', 'primary')).toMatchObject({ ok: false, error: { message: 'Failed to store device key' } });
    expect(api.calls).toEqual([]);
  });
});

describe('promoteDevice', () => {
  it('sends the expected version, replays after a refusal and starts over after success', async () => {
    const api = new FakeApi();
    const extra = device({ kind: 'secondary', version: 4 });
    let refuse = true;
    api.on(`POST /v1/devices/${extra.id}/promote-primary`, () => {
      if (refuse) throw new FakeApiError(409, 'PRIMARY_HAS_PENDING_SYNC');
      return { device: { ...extra, kind: 'primary', version: 5 } };
    });
    const { deps } = setupDeps(new FakeNative().ipc, api);
    expect(await promoteDevice(deps, extra)).toMatchObject({ ok: false, error: { code: 'PRIMARY_HAS_PENDING_SYNC' } });
    refuse = false;
    expect(await promoteDevice(deps, extra)).toMatchObject({ ok: true, value: { kind: 'primary', version: 5 } });
    const bodies = api.bodies(`POST /v1/devices/${extra.id}/promote-primary`) as { command_id: string; expected_version: number }[];
    expect(bodies.map((b) => b.expected_version)).toEqual([4, 4]);
    expect(bodies[1]!.command_id).toBe(bodies[0]!.command_id);
    expect(Object.keys(bodies[0]!)).toEqual(['command_id', 'expected_version']);
  });
});

describe('runReadinessChecks', () => {
  const levels = (checks: { level: string }[]) => checks.map((c) => c.level);

  it.each<[string, AppState | null, boolean, string[]]>([
    ['all good', appState(), true, ['ok', 'ok', 'ok', 'ok']],
    ['one byte under the low-disk mark', appState({ free_disk_bytes: LOW_DISK_BYTES - 1 }), true, ['ok', 'ok', 'warning', 'ok']],
    ['exactly the low-disk mark', appState({ free_disk_bytes: LOW_DISK_BYTES }), true, ['ok', 'ok', 'ok', 'ok']],
    ['free space unknown', appState({ free_disk_bytes: null }), true, ['ok', 'ok', 'ok', 'ok']],
    ['no printing', appState({ printing_supported: false }), true, ['ok', 'ok', 'ok', 'warning']],
    ['a damaged store', appState({ database: { status: 'corrupt', detail: 'x' } }), true, ['blocker', 'ok', 'ok', 'ok']],
    ['no server', appState(), false, ['ok', 'blocker', 'ok', 'ok']],
    ['no app state', null, true, ['blocker', 'ok', 'ok', 'ok']],
  ])('%s', async (_name, state, healthy, expected) => {
    const native = new FakeNative({
      app_state: () => {
        if (state === null) throw { code: 'INTERNAL', message: 'x' };
        return state;
      },
    });
    const api = new FakeApi();
    if (healthy) api.on('GET /health', () => ({ status: 'ok' }));
    const { deps } = setupDeps(native.ipc, api);
    const checks = await runReadinessChecks(deps);
    expect(checks.map((c) => c.id)).toEqual(['storage', 'network', 'disk', 'printing']);
    expect(levels(checks)).toEqual(expected);
    expect(canContinue(checks)).toBe(!expected.includes('blocker'));
  });
});

describe('branch choices and the active primary', () => {
  it('reads the cafés, then each café’s branches in answer order; an empty code falls back to the id', async () => {
    const api = new FakeApi()
      .on('GET /v1/cafes', () => ({ cafes: [{ id: 'c2', name: 'Second' }, { id: 'c1', name: 'First' }] }))
      .on('GET /v1/cafes/c2/branches', () => ({ branches: [{ id: 'b3', public_code: '', settings: { name: 'Nile' } }] }))
      .on('GET /v1/cafes/c1/branches', () => ({
        branches: [
          { id: 'b1', public_code: 'abcdefghjk', settings: { name: 'Zamalek' } },
          { id: 'b2', public_code: 'mnpqrstvwx', settings: { name: 'Maadi' } },
        ],
      }));
    const { deps } = setupDeps(new FakeNative().ipc, api);
    expect(await loadBranchChoices(deps)).toEqual([
      { cafeId: 'c2', cafeName: 'Second', branchId: 'b3', branchCode: 'b3', branchName: 'Nile' },
      { cafeId: 'c1', cafeName: 'First', branchId: 'b1', branchCode: 'abcdefghjk', branchName: 'Zamalek' },
      { cafeId: 'c1', cafeName: 'First', branchId: 'b2', branchCode: 'mnpqrstvwx', branchName: 'Maadi' },
    ]);
    expect(api.calls.map((c) => c.path)).toEqual(['/v1/cafes', '/v1/cafes/c2/branches', '/v1/cafes/c1/branches']);
  });

  it('fails the whole load when one café’s branches fail', async () => {
    const api = new FakeApi()
      .on('GET /v1/cafes', () => ({ cafes: [{ id: 'c1', name: 'First' }, { id: 'c2', name: 'Second' }] }))
      .on('GET /v1/cafes/c1/branches', () => ({ branches: [] }));
    const { deps } = setupDeps(new FakeNative().ipc, api);
    await expect(loadBranchChoices(deps)).rejects.toMatchObject({ code: 'NOT_FOUND' });
  });

  it('finds the first active primary only', async () => {
    const primary = device({ id: 'p', label: 'Main' });
    const api = new FakeApi().on('GET /v1/branches/b-1/devices', () => ({
      devices: [device({ id: 'r', status: 'revoked' }), device({ id: 's', kind: 'secondary' }), primary, device({ id: 'q' })],
    }));
    const { deps } = setupDeps(new FakeNative().ipc, api);
    expect(await loadActivePrimary(deps, 'b-1')).toEqual(primary);
    api.on('GET /v1/branches/b-1/devices', () => ({ devices: [device({ kind: 'secondary' })] }));
    expect(await loadActivePrimary(deps, 'b-1')).toBeNull();
  });
});

describe('activate and download', () => {
  it('activates with the registered device’s label, not the typed one', async () => {
    const native = new FakeNative({ activation_set: () => appState() });
    const { deps } = setupDeps(native.ipc, new FakeApi());
    const registered = device({ label: 'Counter (server)', kind: 'secondary' });
    await activate(deps, branch(1, { branchId: 'b-1', branchCode: 'abcdefghjk' }), registered);
    expect(native.called('activation_set')).toEqual([
      {
        activation: {
          tenant_id: null,
          branch_id: 'b-1',
          branch_code: 'abcdefghjk',
          device_id: registered.id,
          device_kind: 'secondary',
          label: 'Counter (server)',
        },
      },
    ]);
  });

  it('saves the snapshot under the branch, and a failed save fails the download', async () => {
    const snapshot = { branch: { id: 'b-1' }, catalog: {}, zones: [], tables: [], permissions: [] };
    const api = new FakeApi().on('GET /v1/branches/b-1/bootstrap', () => snapshot);
    const { deps, saveBootstrap } = setupDeps(new FakeNative().ipc, api);
    await downloadBranchData(deps, 'b-1');
    expect(saveBootstrap).toHaveBeenCalledWith('b-1', snapshot);

    saveBootstrap.mockRejectedValueOnce(new Error('NOT_ACTIVATED'));
    await expect(downloadBranchData(deps, 'b-1')).rejects.toThrow('NOT_ACTIVATED');
  });
});
