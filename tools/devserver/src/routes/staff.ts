// Staff on the terminal: the list the lock screen offers, the PIN unlock, the offline grant, the
// lock, and the owner lock with which the terminal takes the owner's powers off its session.
import { randomUUID } from 'node:crypto';
import { StaffUnlockCommand, type StaffSessionDto } from '@morvat/domain/contracts/staff';
import { liveStaffSession } from '../access.ts';
import { issueGrant } from '../grants.ts';
import { fail, ok, type RequestContext, type Route } from '../http.ts';
import type { DevState, SessionRecord } from '../state.ts';
import { object, parseWith } from '../validate.ts';
import { findDevice, requireDevice } from './devices.ts';
import { requireBranch } from './tenancy.ts';

export const STAFF_SESSION_TTL_MS = 12 * 60 * 60 * 1000;
export const PIN_MISSES_ALLOWED = 5;
export const PIN_LOCK_MS = 5 * 60 * 1000;

// Routes that are not public always have a session.
export const sessionOf = (ctx: RequestContext): SessionRecord => ctx.session ?? fail(401, 'UNAUTHENTICATED', 'sign in first');

function lockTo(session: SessionRecord, branchId: string, deviceId: string): void {
  if (session.pos && session.pos.deviceId !== deviceId) fail(403, 'FORBIDDEN', 'this session belongs to another terminal');
  session.pos = { branchId, deviceId };
}

export function staffRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/pos-staff',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        const staff = [...state.staff.values()].filter((s) => s.status === 'active');
        return ok({ staff: staff.map((s) => ({ id: s.id, display_name: s.display_name, role: s.role })) });
      },
    },
    {
      method: 'GET',
      pattern: '/v1/staff-session/me',
      handler: (ctx) => ok({ staff_session: liveStaffSession(state, sessionOf(ctx)) }),
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/unlock',
      handler: (ctx) => {
        const session = sessionOf(ctx);
        const device = requireDevice(state, ctx.params.deviceId ?? '');
        const command = parseWith(StaffUnlockCommand, ctx.body);
        const staff = state.staff.get(command.staff_id.toLowerCase());
        if (!staff || staff.status !== 'active') return fail(404, 'NOT_FOUND', 'staff member not found');
        const now = ctx.now().getTime();
        const held = state.pinMisses.get(staff.id);
        if (held && held.locked_until_ms > now) return fail(429, 'PIN_LOCKED', 'too many wrong PINs; wait five minutes');
        if (!state.pinMatches(staff, command.pin)) {
          const misses = (held?.misses ?? 0) + 1;
          if (misses >= PIN_MISSES_ALLOWED) {
            state.pinMisses.set(staff.id, { misses: 0, locked_until_ms: now + PIN_LOCK_MS });
            return fail(429, 'PIN_LOCKED', 'too many wrong PINs; wait five minutes');
          }
          state.pinMisses.set(staff.id, { misses, locked_until_ms: 0 });
          return fail(401, 'INVALID_CREDENTIALS', 'wrong PIN');
        }
        state.pinMisses.delete(staff.id);
        // The unlock locks the owner's session to this terminal in the same step.
        lockTo(session, device.branch_id, device.id);
        const staffSession: StaffSessionDto = {
          id: randomUUID(),
          device_id: device.id,
          branch_id: device.branch_id,
          membership_id: staff.id,
          user_id: staff.user_id,
          display_name: staff.display_name,
          role: staff.role,
          expires_at: new Date(now + STAFF_SESSION_TTL_MS).toISOString(),
        };
        session.staff = staffSession;
        return ok({ staff_session: staffSession });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/offline-grant',
      handler: (ctx) => {
        const device = requireDevice(state, ctx.params.deviceId ?? '');
        object(ctx.body ?? {}); // an empty object: it carries nothing
        const staffSession = liveStaffSession(state, sessionOf(ctx));
        const staff = staffSession?.device_id === device.id ? state.staff.get(staffSession.membership_id) : undefined;
        if (!staff) return fail(403, 'FORBIDDEN', 'unlock a staff member on this terminal first');
        if (device.kind !== 'primary') return fail(403, 'FORBIDDEN', 'offline grants go to the primary terminal only');
        return ok({ grant: issueGrant(state, device, staff) });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/lock',
      handler: (ctx) => {
        const session = sessionOf(ctx);
        object(ctx.body ?? {}); // an empty object: it carries nothing
        const device = findDevice(state, ctx.params.deviceId ?? '');
        if (!device) return fail(404, 'NOT_FOUND', 'device not found');
        if (session.staff?.device_id === device.id) session.staff = null;
        return ok(undefined, 204);
      },
    },
    {
      method: 'POST',
      pattern: '/v1/auth/branches/:branchId/pos/:deviceId/lock-owner',
      handler: (ctx) => {
        requireBranch(state, ctx.params.branchId ?? '');
        object(ctx.body ?? {}); // an empty object: it carries nothing
        const device = requireDevice(state, ctx.params.deviceId ?? '');
        lockTo(sessionOf(ctx), device.branch_id, device.id);
        return ok(undefined, 204);
      },
    },
  ];
}
