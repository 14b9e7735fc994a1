import { randomUUID } from 'node:crypto';
import { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import { describe, expect, it } from 'vitest';
import { seed } from '../state.ts';
import { BRANCH, TestClient, useLoopbackDevServer } from '../testing.ts';

const server = useLoopbackDevServer();
const hook = async (path: string, body: unknown = {}) =>
  (await fetch(`${server.base}/__test${path}`, { method: 'POST', body: JSON.stringify(body) })).json();

/** Marks a pushed operation of `deviceId` refused, not yet resolved by the owner. */
function refusedOperation(deviceId: string, status: 'rejected' | 'conflict' = 'rejected') {
  const commandId = randomUUID();
  server.dev.state.operations.set(`${deviceId}:${commandId}`, {
    id: randomUUID(), branch_id: BRANCH, device_id: deviceId, command_id: commandId, command_type: 'order.confirm',
    schema_version: 1, actor_user_id: seed.owner.id, aggregate_id: null, occurred_at: '2026-07-01T10:00:00.000Z',
    received_at: '2026-07-01T10:00:01.000Z', status, result_code: 'PRICE_CHANGED', response_body: null,
    resolution: null, resolved_at: null, resolved_by: null,
  });
  return commandId;
}

describe('devices', () => {
  it('refuses a promotion while the old primary has unresolved operations, and takes the same command once they are resolved', async () => {
    const owner = new TestClient(server);
    const primary = await owner.register('primary');
    const secondary = (await owner.call('POST', `/v1/branches/${BRANCH}/devices`, {
      command_id: randomUUID(), label: 'فرعي', kind: 'secondary', public_key: 'B'.repeat(24),
    })).json.device;
    const pending = refusedOperation(primary);
    const promote = { command_id: randomUUID(), expected_version: secondary.version };
    const refused = await owner.call('POST', `/v1/devices/${secondary.id}/promote-primary`, promote);
    expect([refused.status, refused.json.error.code]).toEqual([409, 'PRIMARY_HAS_PENDING_SYNC']);
    expect(server.dev.state.devices.get(primary)?.kind).toBe('primary');

    await hook('/sync/resolve', { command_id: pending, device_id: primary, resolution: 'kept' });
    const promoted = await owner.call('POST', `/v1/devices/${secondary.id}/promote-primary`, promote);
    expect(promoted.json.device).toMatchObject({ id: secondary.id, kind: 'primary', version: 2 });
    expect(server.dev.state.devices.get(primary)?.kind).toBe('secondary');
    // Applied once: the same command again is a replay.
    expect((await owner.call('POST', `/v1/devices/${secondary.id}/promote-primary`, promote)).json.device.version).toBe(2);
  });

  it("signs in a staff member's own account without device.manage: no device listing, registration or promotion", async () => {
    const manager = new TestClient(server);
    const [account] = seed.accounts;
    expect((await manager.call('POST', '/v1/auth/login', { email: account!.email, password: account!.password })).status).toBe(200);
    const permissions = PosBootstrapDto.parse((await manager.call('GET', `/v1/branches/${BRANCH}/bootstrap`)).json).permissions;
    expect(permissions).toContain('order.create');
    expect(permissions).not.toContain('device.manage');
    expect((await manager.call('GET', `/v1/branches/${BRANCH}/devices`)).status).toBe(403);
    const register = await manager.call('POST', `/v1/branches/${BRANCH}/devices`, {
      command_id: randomUUID(), label: 'كاشير', kind: 'primary', public_key: 'A'.repeat(24),
    });
    expect(register.json.error.code).toBe('FORBIDDEN');
    expect(server.dev.state.devices.size).toBe(0);
  });

  it('answers the branch snapshot with 401 to nobody signed in', async () => {
    const nobody = new TestClient(server);
    const answer = await nobody.call('GET', `/v1/branches/${BRANCH}/bootstrap`);
    expect([answer.status, answer.json.error.code]).toEqual([401, 'UNAUTHENTICATED']);
  });

  it("lets a terminal's session check its own device only, and a revoked device answers DEVICE_REVOKED", async () => {
    const t = new TestClient(server);
    const other = await new TestClient(server).register('secondary');
    await t.register('primary');
    await t.call('POST', `/v1/auth/branches/${BRANCH}/pos/${t.deviceId}/lock-owner`, {});
    expect((await t.call('POST', `/v1/devices/${t.deviceId}/challenge`, {})).status).toBe(200);
    expect((await t.call('POST', `/v1/devices/${other}/challenge`, {})).json.error.code).toBe('FORBIDDEN');

    const revoked = await hook(`/devices/${t.deviceId}/revoke`);
    expect(revoked.device).toMatchObject({ id: t.deviceId, status: 'revoked', version: 2 });
    expect(revoked.device.revoked_at).not.toBeNull();
    expect((await t.call('POST', `/v1/devices/${t.deviceId}/challenge`, {})).json.error.code).toBe('DEVICE_REVOKED');
  });

  it('adds keyed devices newer than every device before, in the order made', async () => {
    const owner = new TestClient(server);
    await owner.register('primary');
    const { devices } = await hook('/devices', { count: 25 });
    expect(devices).toHaveLength(25);
    const listed = (await owner.call('GET', `/v1/branches/${BRANCH}/devices`)).json.devices as Array<{ id: string; created_at: string; has_public_key: boolean }>;
    expect(listed).toHaveLength(26);
    const newest = [...listed].sort((a, b) => b.created_at.localeCompare(a.created_at));
    expect(newest[0]!.id).toBe(devices[24].id);
    expect(newest[25]!.id).toBe(owner.deviceId);
    expect(listed.every((d) => d.has_public_key)).toBe(true);
    expect((await fetch(`${server.base}/__test/devices`, { method: 'POST', body: '{"count":0}' })).status).toBe(422);
  });
});
