// Permission keys, staff roles and the rule that turns membership, role, grants and revocations
// into the permissions a user holds. The back end keeps the same catalogue and role defaults in its
// tables and resolves by the same rule; the POS only tests keys that the back end sent.

export const PERMISSIONS = [
  { key: 'order.create', ownerOnly: false },
  { key: 'order.confirm', ownerOnly: false },
  { key: 'order.cancel_item', ownerOnly: false },
  { key: 'order.cancel_prepared', ownerOnly: false },
  { key: 'order.transfer_table', ownerOnly: false },
  { key: 'prep.update', ownerOnly: false },
  { key: 'payment.collect', ownerOnly: false },
  { key: 'refund.create', ownerOnly: false },
  { key: 'refund.method_exception', ownerOnly: true },
  { key: 'shift.open', ownerOnly: false },
  { key: 'shift.close_own', ownerOnly: false },
  { key: 'shift.close_any', ownerOnly: false },
  { key: 'cash.movement', ownerOnly: false },
  { key: 'menu.manage', ownerOnly: false },
  { key: 'menu.availability', ownerOnly: false },
  { key: 'tables.manage', ownerOnly: false },
  { key: 'staff.manage', ownerOnly: false },
  { key: 'device.manage', ownerOnly: true },
  { key: 'settings.manage', ownerOnly: true },
  { key: 'reports.view_own_shift', ownerOnly: false },
  { key: 'reports.view_all', ownerOnly: false },
  { key: 'sync.review', ownerOnly: false },
  { key: 'table_call.respond', ownerOnly: false },
] as const;

export type Permission = (typeof PERMISSIONS)[number]['key'];

export const PERMISSION_KEYS: readonly Permission[] = PERMISSIONS.map((p) => p.key);

const OWNER_ONLY: ReadonlySet<string> = new Set(PERMISSIONS.filter((p) => p.ownerOnly).map((p) => p.key));

export const isOwnerOnly = (permission: string): boolean => OWNER_ONLY.has(permission);

export const isPermission = (value: string): value is Permission =>
  (PERMISSION_KEYS as readonly string[]).includes(value);

export const STAFF_ROLES = ['manager', 'cashier', 'waiter', 'barista'] as const;
export type StaffRole = (typeof STAFF_ROLES)[number];

// "menu.manage" belongs to no role: only the owner holds it.
export const ROLE_DEFAULT_PERMISSIONS: Readonly<Record<StaffRole, readonly Permission[]>> = {
  manager: PERMISSION_KEYS.filter((key) => !isOwnerOnly(key) && key !== 'menu.manage'),
  cashier: [
    'order.create',
    'order.confirm',
    'order.cancel_item',
    'payment.collect',
    'shift.open',
    'shift.close_own',
    'cash.movement',
    'reports.view_own_shift',
    'table_call.respond',
  ],
  waiter: ['order.create', 'order.confirm', 'table_call.respond'],
  barista: ['prep.update'],
};

// Widens only by a decision of the product.
export const DELEGABLE_PERMISSIONS = ['menu.availability'] as const satisfies readonly Permission[];
export type DelegablePermission = (typeof DELEGABLE_PERMISSIONS)[number];

// A manager already holds every delegable permission by role.
export const GRANTABLE_ROLES = ['cashier', 'waiter', 'barista'] as const satisfies readonly StaffRole[];

export interface ResolvePermissionsInput {
  isOwner: boolean;
  role: StaffRole | null;
  active: boolean;
  grants: readonly string[];
  revokes: readonly string[];
}

// A permission both granted and revoked is not held: the restrictive reading is the rule.
export function resolvePermissions(input: ResolvePermissionsInput): Set<Permission> {
  if (input.isOwner) return new Set(PERMISSION_KEYS);
  const held = new Set<Permission>();
  if (input.role === null || !input.active) return held;
  const revoked = new Set(input.revokes);
  for (const key of [...ROLE_DEFAULT_PERMISSIONS[input.role], ...input.grants]) {
    if (isPermission(key) && !isOwnerOnly(key) && !revoked.has(key)) held.add(key);
  }
  return held;
}

export function canReceiveGrant(member: { role: StaffRole; status: 'active' | 'inactive' }): boolean {
  return member.status === 'active' && (GRANTABLE_ROLES as readonly StaffRole[]).includes(member.role);
}

// The POS's one kind of check: is a key in the list the back end sent?
export function hasPermission(permissions: readonly string[] | null | undefined, key: Permission): boolean {
  return permissions?.includes(key) ?? false;
}
