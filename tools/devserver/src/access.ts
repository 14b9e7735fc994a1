// Who acts on a request, and with which permissions.
//
// A session starts as the owner's (every permission), or as a staff member's own account (that
// role's permissions). Once the terminal locks it (lock-owner, or a staff unlock) those powers are
// gone from it: it acts only as the staff member unlocked on that terminal, and without one it may
// read but not act.
import { resolvePermissions, PERMISSION_KEYS } from '@morvat/domain/permissions';
import { fail } from './http.ts';
import type { DevState, SessionRecord, StaffRecord } from './state.ts';

export interface Actor {
  userId: string;
  staffId: string | null;
  permissions: ReadonlySet<string>;
}

export function staffPermissions(staff: StaffRecord): string[] {
  return [
    ...resolvePermissions({
      isOwner: false,
      role: staff.role,
      active: staff.status === 'active',
      grants: staff.granted_permissions,
      revokes: [],
    }),
  ];
}

// The staff session of a session, or null once it has expired (the expired one is dropped).
export function liveStaffSession(state: DevState, session: SessionRecord | null) {
  const staffSession = session?.staff ?? null;
  if (!staffSession) return null;
  if (Date.parse(staffSession.expires_at) <= state.now().getTime()) {
    session!.staff = null;
    return null;
  }
  return staffSession;
}

export function actorOf(state: DevState, session: SessionRecord | null): Actor | null {
  if (!session) return null;
  const staffSession = liveStaffSession(state, session);
  if (staffSession) {
    const staff = state.staff.get(staffSession.membership_id);
    if (!staff || staff.status !== 'active') return null;
    return { userId: staff.user_id, staffId: staff.id, permissions: new Set(staffPermissions(staff)) };
  }
  if (session.pos) return null;
  if (session.userId !== state.seed.owner.id) {
    // A staff member signed in with their own account.
    const member = [...state.staff.values()].find((s) => s.user_id === session.userId && s.status === 'active');
    return member ? { userId: member.user_id, staffId: member.id, permissions: new Set(staffPermissions(member)) } : null;
  }
  return { userId: session.userId, staffId: null, permissions: new Set(PERMISSION_KEYS) };
}

// The actor of a command: FORBIDDEN when nobody may act. Each command checks its permission.
export function requireActor(state: DevState, session: SessionRecord | null): Actor {
  return actorOf(state, session) ?? fail(403, 'FORBIDDEN', 'unlock a staff member on this terminal first');
}

export function requirePermission(actor: Actor, permission: string): void {
  if (!actor.permissions.has(permission)) fail(403, 'FORBIDDEN', `missing permission ${permission}`);
}

// The permission keys a session holds in the branch, as the branch snapshot reports them.
export function permissionsOf(state: DevState, session: SessionRecord | null): string[] {
  const actor = actorOf(state, session);
  return actor ? [...actor.permissions] : [];
}
