/**
 * Which registered device this page is, as far as the POS may act on it, and the gate's texts.
 *
 * Only a definite answer changes anything: without one (offline, nobody signed in, a slow back
 * end) the till opens on the stored device as it always did. A device that can no longer be
 * proved is sent to registration only when nothing waits to sync, because queued sales are filed
 * under the current id and that id still syncs; an unknown count counts as work.
 */
import type { StoredDevice } from '../../lib/device-identity.ts';
import type { StoredDeviceCheck } from '../../lib/device-registration.ts';

export type ReplaceCause = 'key_missing' | 'key_mismatch' | 'foreign';

export type DeviceIdentity =
  | { state: 'unregistered' }
  | { state: 'ready'; deviceId: string; label: string | null }
  /** `unsyncedCount` is null when reading the local outbox failed. */
  | { state: 'revoked'; deviceId: string; label: string | null; unsyncedCount: number | null }
  | { state: 'replace'; cause: ReplaceCause; deviceId: string; label: string | null };

export type GateIdentity = Exclude<DeviceIdentity, { state: 'ready' }>;

export interface DeviceIdentityInput {
  stored: StoredDevice;
  branchId: string;
  /** Null when the back end was not asked. */
  check: StoredDeviceCheck | null;
  /** Null when unknown. */
  unsyncedCount: number | null;
}

/** The first rule that applies wins. */
export function deriveDeviceIdentity({ stored, branchId, check, unsyncedCount }: DeviceIdentityInput): DeviceIdentity {
  const deviceId = stored.id;
  if (deviceId === null) return { state: 'unregistered' };
  const onStored: DeviceIdentity = { state: 'ready', deviceId, label: stored.label };
  if (check === null || check.kind === 'unavailable') return onStored;
  if (check.kind === 'revoked') return { state: 'revoked', deviceId, label: stored.label, unsyncedCount };
  if (check.kind === 'verified' && check.device.branch_id === branchId) {
    return { state: 'ready', deviceId, label: check.device.label };
  }
  if (unsyncedCount !== 0) return onStored;
  const cause: ReplaceCause = check.kind === 'key_missing' || check.kind === 'key_mismatch' ? check.kind : 'foreign';
  return { state: 'replace', cause, deviceId, label: stored.label };
}

/** The way back in the shell: its menu's forget-device action, then a new setup. */
export const SHELL_RECOVERY_SENTENCE = 'افتح قائمة الجهاز وانسَ الجهاز، وبعدها سجّله من جديد بحساب المالك.';

const REVOKED_SENTENCE = 'تسجيل الجهاز ده اتلغى من لوحة المالك، فمش هيفتح شاشة الكاشير.';

export interface GateCopy {
  title: string;
  body: string;
}

/** A revoked device with work that never reached the back end; null when none (or unknown). */
export function strandedWorkCount(identity: GateIdentity): number | null {
  return identity.state === 'revoked' && identity.unsyncedCount !== null && identity.unsyncedCount > 0
    ? identity.unsyncedCount
    : null;
}

const withRecovery = (sentence: string) => `${sentence} ${SHELL_RECOVERY_SENTENCE}`;

export function gateCopy(identity: GateIdentity, inShell: boolean): GateCopy {
  switch (identity.state) {
    case 'unregistered':
      return {
        title: 'الجهاز ده مش متسجل ككاشير',
        body: inShell
          ? 'ادخل لوحة المالك › الأجهزة والمزامنة وسجّل المتصفح ده كجهاز كاشير الأول.'
          : 'سجّله من هنا عشان تفتح شاشة الكاشير.',
      };
    case 'revoked':
      return {
        title: 'الجهاز ده اتلغى',
        body: !inShell
          ? `${REVOKED_SENTENCE} سجّله من جديد عشان يرجع يشتغل.`
          : // With unsynced work the shell refuses to forget the device, so that step is not offered.
            strandedWorkCount(identity) !== null
            ? REVOKED_SENTENCE
            : withRecovery(REVOKED_SENTENCE),
      };
    case 'replace':
      if (identity.cause === 'foreign') {
        return {
          title: 'الجهاز ده متسجل على فرع أو حساب تاني',
          body: inShell
            ? withRecovery('الجهاز ده مربوط بفرع أو حساب تاني.')
            : 'المتصفح ده مربوط بفرع أو حساب تاني. لو سجّلته هنا هيتفك من هناك.',
        };
      }
      return {
        title: 'الجهاز ده محتاج يتسجل من جديد',
        body: inShell
          ? withRecovery('بيانات الجهاز اتمسحت أو اتغيّرت، فمش قادرين نتأكد إنه نفس الجهاز المتسجل.')
          : 'بيانات المتصفح اتمسحت أو اتغيّرت، فمش قادرين نتأكد إنه نفس الجهاز المتسجل. سجّله من جديد — مفيش مبيعات هتضيع.',
      };
  }
}

/**
 * The old registration stays active on the back end after this page registers again, so the
 * browser gate names it: its label ("" when none) for a page that lost or changed its key.
 */
export function staleDeviceLabel(identity: DeviceIdentity): string | null {
  if (identity.state !== 'replace' || identity.cause === 'foreign') return null;
  return identity.label ?? '';
}
