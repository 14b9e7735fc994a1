/**
 * Which gate stands between an activated device and the cashier workspace. Online, only a staff
 * session opens it (a cached grant never stands in for the PIN); offline, a valid grant opens it
 * unless the cashier locked the device.
 */
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { StaffSessionDto } from '@morvat/domain/contracts/staff';
import { grantIsValid } from './pos-shared.ts';

export type AccessGate = 'device-locked' | 'grant-expired' | 'lock-screen';

export interface AccessGateInput {
  staffSession: StaffSessionDto | null;
  online: boolean;
  deviceLocked: boolean;
  offlineGrant: SignedOfflineStaffGrant | null;
}

export function accessGateOf(input: AccessGateInput, now: number = Date.now()): AccessGate | null {
  if (input.staffSession) return null;
  if (input.online) return 'lock-screen';
  if (input.deviceLocked) return 'device-locked';
  if (grantIsValid(input.offlineGrant, now)) return null;
  return 'grant-expired';
}
