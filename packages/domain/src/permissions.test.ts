import { describe, expect, it } from 'vitest';
import {
  PERMISSIONS,
  ROLE_DEFAULT_PERMISSIONS,
  STAFF_ROLES,
  canReceiveGrant,
  hasPermission,
  resolvePermissions,
  type ResolvePermissionsInput,
} from './permissions.ts';

const member = (overrides: Partial<ResolvePermissionsInput>): ResolvePermissionsInput => ({
  isOwner: false,
  role: 'cashier',
  active: true,
  grants: [],
  revokes: [],
  ...overrides,
});

describe('the catalogue and role defaults', () => {
  it('has 23 permissions, three of them owner-only', () => {
    expect(PERMISSIONS).toHaveLength(23);
    expect(PERMISSIONS.filter((p) => p.ownerOnly).map((p) => p.key)).toEqual([
      'refund.method_exception',
      'device.manage',
      'settings.manage',
    ]);
  });

  it.each([
    ['manager', 19],
    ['cashier', 9],
    ['waiter', 3],
    ['barista', 1],
  ] as const)('%s holds %i by default', (role, count) => {
    expect(ROLE_DEFAULT_PERMISSIONS[role]).toHaveLength(count);
    expect(resolvePermissions(member({ role })).size).toBe(count);
  });

  it('gives menu.manage and owner-only keys to no role', () => {
    for (const role of STAFF_ROLES) {
      for (const key of ['menu.manage', 'refund.method_exception', 'device.manage', 'settings.manage']) {
        expect(ROLE_DEFAULT_PERMISSIONS[role]).not.toContain(key);
      }
    }
    expect(ROLE_DEFAULT_PERMISSIONS.barista).toEqual(['prep.update']);
  });
});

describe('resolvePermissions', () => {
  it.each([
    ['owner without role or active membership', member({ isOwner: true, role: null, active: false }), 23],
    ['cashier granted menu.availability', member({ grants: ['menu.availability'] }), 10],
    ['the same cashier with payment.collect revoked', member({ grants: ['menu.availability'], revokes: ['payment.collect'] }), 9],
    ['granted and revoked at once', member({ grants: ['menu.availability'], revokes: ['menu.availability'] }), 9],
    ['revoking what the role never gave', member({ revokes: ['refund.create'] }), 9],
    ['inactive barista with a grant', member({ role: 'barista', active: false, grants: ['menu.availability'] }), 0],
    ['no branch role', member({ role: null, grants: ['order.create'] }), 0],
    ['unknown grant', member({ grants: ['order.anything'] }), 9],
  ])('%s holds %i', (_, input, count) => {
    expect(resolvePermissions(input).size).toBe(count);
  });

  it('never lets a grant give an owner-only permission', () => {
    const held = resolvePermissions(member({ role: 'waiter', grants: ['device.manage', 'settings.manage'] }));
    expect(held.has('device.manage')).toBe(false);
    expect([...held]).toEqual(['order.create', 'order.confirm', 'table_call.respond']);
  });
});

describe('grants and checks', () => {
  it.each([
    ['manager', 'active', false],
    ['cashier', 'inactive', false],
    ['waiter', 'active', true],
    ['barista', 'active', true],
  ] as const)('%s (%s) can receive a grant: %s', (role, status, expected) => {
    expect(canReceiveGrant({ role, status })).toBe(expected);
  });

  it('tests one key in the list the back end sent', () => {
    expect(hasPermission(['order.create'], 'order.create')).toBe(true);
    expect(hasPermission(['order.create'], 'device.manage')).toBe(false);
    expect(hasPermission(null, 'order.create')).toBe(false);
  });
});
