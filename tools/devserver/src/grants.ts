// Offline staff grants: the back end's permission for one staff member to keep selling on one
// terminal without network. The terminal keeps the signed grant as it came and never reads the
// signature; the back end trusts only the grants it issued itself, which it remembers.
import { randomUUID, sign } from 'node:crypto';
import type { OfflineStaffGrantPayload, SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import { staffPermissions } from './access.ts';
import type { DeviceRecord, DevState, StaffRecord } from './state.ts';

// The terminal stamps its offline work with its own clock; a grant covers work stamped up to
// this long before it was issued, for a terminal clock slightly behind the back end's.
export const GRANT_CLOCK_SKEW_MS = 60_000;

export function issueGrant(state: DevState, device: DeviceRecord, staff: StaffRecord): SignedOfflineStaffGrant {
  const issued = state.now();
  const payload: OfflineStaffGrantPayload = {
    grant_id: randomUUID(),
    tenant_id: state.seed.cafe.id,
    branch_id: device.branch_id,
    device_id: device.id,
    staff_id: staff.id,
    user_id: staff.user_id,
    role: staff.role,
    display_name: staff.display_name,
    permissions: staffPermissions(staff),
    issued_at: issued.toISOString(),
    expires_at: new Date(issued.getTime() + state.grantTtlMs).toISOString(),
  };
  state.grants.set(payload.grant_id, payload);
  const signature = sign(null, Buffer.from(JSON.stringify(payload), 'utf8'), state.grantKey.privateKey).toString('base64url');
  return { payload, signature };
}

export type GrantCheck =
  | { ok: true; grant: OfflineStaffGrantPayload }
  | { ok: false; code: 'OFFLINE_GRANT_INVALID' | 'OFFLINE_GRANT_EXPIRED' | 'FORBIDDEN' | 'VALIDATION_FAILED' };

// The grant under which a terminal did offline work stamped `occurredAt`: of the grants issued
// to this terminal that cover that moment, the latest issued (the one the terminal held then).
// It must carry `permission`.
export function grantCovering(state: DevState, deviceId: string, occurredAt: string, permission: string): GrantCheck {
  const at = Date.parse(occurredAt);
  if (Number.isNaN(at)) return { ok: false, code: 'VALIDATION_FAILED' };
  const issued = [...state.grants.values()].filter((g) => g.device_id === deviceId);
  const started = issued.filter((g) => Date.parse(g.issued_at) - GRANT_CLOCK_SKEW_MS <= at);
  const covering = started.filter((g) => at <= Date.parse(g.expires_at));
  const grant = covering.sort((a, b) => Date.parse(b.issued_at) - Date.parse(a.issued_at))[0];
  if (!grant) return { ok: false, code: started.length > 0 ? 'OFFLINE_GRANT_EXPIRED' : 'OFFLINE_GRANT_INVALID' };
  if (!grant.permissions.includes(permission)) return { ok: false, code: 'FORBIDDEN' };
  return { ok: true, grant };
}
