import { verify } from 'node:crypto';
import { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import { StaffSessionDto } from '@morvat/domain/contracts/staff';
import { ROLE_DEFAULT_PERMISSIONS } from '@morvat/domain/permissions';
import { describe, expect, it } from 'vitest';
import { BRANCH, CASHIER, MANAGER, TestClient, useLoopbackDevServer, WAITER } from '../testing.ts';

const server = useLoopbackDevServer();
const terminal = () => new TestClient(server);

describe('staff on the terminal', () => {
  it('lists the active staff and unlocks one by PIN, typed in Arabic-Indic digits too', async () => {
    const t = terminal();
    await t.register();
    const staff = await t.call('GET', `/v1/branches/${BRANCH}/pos-staff`);
    expect(staff.json.staff).toEqual(
      [CASHIER, MANAGER, WAITER].map((s) => ({ id: s.id, display_name: s.display_name, role: s.role })),
    );
    expect((await t.call('GET', '/v1/staff-session/me')).json).toEqual({ staff_session: null });

    const unlocked = await t.unlock(CASHIER, ' ١٢٣٤ ');
    expect(unlocked.status).toBe(200);
    expect(StaffSessionDto.parse(unlocked.json.staff_session)).toMatchObject({
      device_id: t.deviceId, membership_id: CASHIER.id, user_id: CASHIER.user_id, role: 'cashier',
    });
    expect((await t.call('GET', '/v1/staff-session/me')).json.staff_session.id).toBe(unlocked.json.staff_session.id);

    expect((await t.call('POST', `/v1/devices/${t.deviceId}/lock`, {})).status).toBe(204);
    expect((await t.call('GET', '/v1/staff-session/me')).json).toEqual({ staff_session: null });
  });

  it('answers a wrong PIN with INVALID_CREDENTIALS and locks the PIN for five minutes after five misses', async () => {
    const t = terminal();
    await t.register();
    for (let miss = 1; miss <= 4; miss += 1) {
      expect((await t.unlock(CASHIER, '9999')).json.error.code).toBe('INVALID_CREDENTIALS');
    }
    expect((await t.unlock(CASHIER, '9999')).json.error.code).toBe('PIN_LOCKED');
    // Locked: even the right PIN waits; another staff member is not affected.
    expect((await t.unlock(CASHIER)).json.error.code).toBe('PIN_LOCKED');
    expect((await t.unlock(MANAGER)).status).toBe(200);
    await t.call('POST', '/__test/clock', { shift_ms: 5 * 60 * 1000 + 1 });
    expect((await t.unlock(CASHIER)).status).toBe(200);
    // A success starts the count again.
    expect((await t.unlock(CASHIER, '0000')).json.error.code).toBe('INVALID_CREDENTIALS');
  });

  it('refuses an unlock on a revoked or unknown terminal and for an unknown staff member', async () => {
    const t = terminal();
    await t.register();
    server.dev.state.devices.get(t.deviceId)!.status = 'revoked';
    expect((await t.unlock(CASHIER)).json.error.code).toBe('DEVICE_REVOKED');
    t.deviceId = crypto.randomUUID();
    expect((await t.unlock(CASHIER)).status).toBe(404);
    const other = terminal();
    await other.register();
    expect((await other.unlock({ id: crypto.randomUUID(), pin: '1234' })).status).toBe(404);
  });

  it('issues a signed 12-hour grant with the staff member’s permissions to the primary terminal only', async () => {
    const t = terminal();
    const grant = SignedOfflineStaffGrant.parse(await t.openTerminal(WAITER));
    expect(grant.payload).toMatchObject({ device_id: t.deviceId, branch_id: BRANCH, staff_id: WAITER.id, role: 'waiter' });
    expect([...grant.payload.permissions].sort()).toEqual([...ROLE_DEFAULT_PERMISSIONS.waiter].sort());
    expect(Date.parse(grant.payload.expires_at) - Date.parse(grant.payload.issued_at)).toBe(12 * 60 * 60 * 1000);
    const key = server.dev.state.grantKey.publicKey;
    expect(verify(null, Buffer.from(JSON.stringify(grant.payload)), key, Buffer.from(grant.signature, 'base64url'))).toBe(true);

    const secondary = terminal();
    await secondary.openTerminal(CASHIER, 'secondary');
    const refused = await secondary.call('POST', `/v1/devices/${secondary.deviceId}/offline-grant`, {});
    expect(refused.status).toBe(403);
    expect(refused.json.error.code).toBe('FORBIDDEN');

    // Nobody unlocked: no grant.
    await t.call('POST', `/v1/devices/${t.deviceId}/lock`, {});
    expect((await t.call('POST', `/v1/devices/${t.deviceId}/offline-grant`, {})).status).toBe(403);
  });

  it('locks the owner out of a terminal session: owner paths refused, commands only as the unlocked staff member', async () => {
    const t = terminal();
    await t.register();
    const boot = async () => PosBootstrapDto.parse((await t.call('GET', `/v1/branches/${BRANCH}/bootstrap`)).json).permissions;
    expect(await boot()).toContain('device.manage');

    expect((await t.call('POST', `/v1/auth/branches/${BRANCH}/pos/${t.deviceId}/lock-owner`, {})).status).toBe(204);
    // The terminal may still prove itself, but may not manage devices.
    expect((await t.call('POST', `/v1/devices/${t.deviceId}/challenge`, {})).status).toBe(200);
    expect((await t.call('GET', `/v1/branches/${BRANCH}/devices`)).status).toBe(403);
    expect((await t.call('GET', '/v1/cafes')).status).toBe(403);
    expect(await boot()).toEqual([]);
    const shift = await t.call('POST', `/v1/branches/${BRANCH}/shifts`, {
      command_id: crypto.randomUUID(), device_id: t.deviceId, opening_float_minor: 0,
    });
    expect(shift.json.error.code).toBe('FORBIDDEN');

    await t.unlock(CASHIER);
    expect((await boot()).sort()).toEqual([...ROLE_DEFAULT_PERMISSIONS.cashier].sort());
    // Locking again keeps the staff session (a reload of the workspace locks the owner every time).
    expect((await t.call('POST', `/v1/auth/branches/${BRANCH}/pos/${t.deviceId}/lock-owner`, {})).status).toBe(204);
    expect((await t.call('GET', '/v1/staff-session/me')).json.staff_session.membership_id).toBe(CASHIER.id);
    // One session serves one terminal.
    const other = terminal();
    const otherId = await other.register('secondary');
    expect((await t.call('POST', `/v1/auth/branches/${BRANCH}/pos/${otherId}/lock-owner`, {})).status).toBe(403);
    // Signing in again gives the owner back.
    await t.signIn();
    expect(await boot()).toContain('device.manage');
  });

  it('ends a staff session after 12 hours', async () => {
    const t = terminal();
    await t.openTerminal(CASHIER);
    await t.call('POST', '/__test/clock', { shift_ms: 12 * 60 * 60 * 1000 });
    expect((await t.call('GET', '/v1/staff-session/me')).json.staff_session).toBeNull();
  });
});

describe('the branch snapshot', () => {
  it('carries an entity tag and answers 304 to it until the menu changes', async () => {
    const t = terminal();
    await t.signIn();
    const path = `/v1/branches/${BRANCH}/bootstrap`;
    const first = await t.call('GET', path);
    const etag = first.headers.get('etag')!;
    expect(etag).toMatch(/^".+"$/);
    const same = await t.call('GET', path, undefined, { 'if-none-match': etag });
    expect(same.status).toBe(304);
    expect(same.json).toBeNull();
    expect((await t.call('GET', path, undefined, { 'if-none-match': `"other", W/${etag}` })).status).toBe(304);

    const espresso = first.json.catalog.products[0];
    await t.call('POST', '/__test/catalog', { variant_id: espresso.variants[0].id, price_minor: 5000 });
    const changed = await t.call('GET', path, undefined, { 'if-none-match': etag });
    expect(changed.status).toBe(200);
    expect(changed.headers.get('etag')).not.toBe(etag);
    expect(changed.json.catalog.products[0].variants[0].price_minor).toBe(5000);
    expect(changed.json.catalog.catalog_version).toBe(first.json.catalog.catalog_version + 1);
  });
});
