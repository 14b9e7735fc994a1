import { describe, expect, it } from 'vitest';
import type { StoredDeviceCheck } from '../../lib/device-registration.ts';
import { BRANCH, device, OTHER_BRANCH } from '../../lib/testdata/fake-device-backend.ts';
import {
  deriveDeviceIdentity,
  gateCopy,
  SHELL_RECOVERY_SENTENCE,
  staleDeviceLabel,
  type DeviceIdentity,
  type GateIdentity,
} from './device-identity-view.ts';

const ID = device(1).id;
const stored = { id: ID, label: 'القديم' };
const ready = (label: string | null = 'القديم'): DeviceIdentity => ({ state: 'ready', deviceId: ID, label });
const replace = (cause: 'key_missing' | 'key_mismatch' | 'foreign'): DeviceIdentity => ({ state: 'replace', cause, deviceId: ID, label: 'القديم' });

const CHECKS: Record<string, StoredDeviceCheck | null> = {
  none: null,
  unavailable: { kind: 'unavailable', error: new Error('offline') },
  revoked: { kind: 'revoked' },
  verified: { kind: 'verified', device: device(1, { label: 'الجديد' }) },
  'verified elsewhere': { kind: 'verified', device: device(1, { branch_id: OTHER_BRANCH }) },
  not_found: { kind: 'not_found' },
  key_missing: { kind: 'key_missing' },
  key_mismatch: { kind: 'key_mismatch' },
};

describe('deriveDeviceIdentity', () => {
  it('is unregistered without a stored id, whatever else it is told', () => {
    for (const check of Object.values(CHECKS)) {
      expect(deriveDeviceIdentity({ stored: { id: null, label: 'x' }, branchId: BRANCH, check, unsyncedCount: 0 })).toEqual({
        state: 'unregistered',
      });
    }
  });

  // Unsynced counts 0, 3 and unknown (null) for each check.
  it.each([
    ['none', [ready(), ready(), ready()]],
    ['unavailable', [ready(), ready(), ready()]],
    ['revoked', [0, 3, null].map((unsyncedCount) => ({ state: 'revoked', deviceId: ID, label: 'القديم', unsyncedCount }))],
    ['verified', [ready('الجديد'), ready('الجديد'), ready('الجديد')]],
    ['verified elsewhere', [replace('foreign'), ready(), ready()]],
    ['not_found', [replace('foreign'), ready(), ready()]],
    ['key_missing', [replace('key_missing'), ready(), ready()]],
    ['key_mismatch', [replace('key_mismatch'), ready(), ready()]],
  ] as const)('with the check %s and counts 0, 3, unknown', (name, expected) => {
    const got = [0, 3, null].map((unsyncedCount) =>
      deriveDeviceIdentity({ stored, branchId: BRANCH, check: CHECKS[name] ?? null, unsyncedCount }),
    );
    expect(got).toEqual(expected);
  });
});

describe('gateCopy', () => {
  const revoked = (unsyncedCount: number | null): GateIdentity => ({ state: 'revoked', deviceId: ID, label: null, unsyncedCount });
  const REVOKED = 'تسجيل الجهاز ده اتلغى من لوحة المالك، فمش هيفتح شاشة الكاشير.';

  it.each([
    ['unregistered', { state: 'unregistered' }, 'الجهاز ده مش متسجل ككاشير',
      'ادخل لوحة المالك › الأجهزة والمزامنة وسجّل المتصفح ده كجهاز كاشير الأول.', 'سجّله من هنا عشان تفتح شاشة الكاشير.'],
    ['revoked, unknown count', revoked(null), 'الجهاز ده اتلغى', `${REVOKED} ${SHELL_RECOVERY_SENTENCE}`,
      `${REVOKED} سجّله من جديد عشان يرجع يشتغل.`],
    ['revoked, nothing unsynced', revoked(0), 'الجهاز ده اتلغى', `${REVOKED} ${SHELL_RECOVERY_SENTENCE}`,
      `${REVOKED} سجّله من جديد عشان يرجع يشتغل.`],
    ['revoked, 2 unsynced', revoked(2), 'الجهاز ده اتلغى', REVOKED, `${REVOKED} سجّله من جديد عشان يرجع يشتغل.`],
    ['foreign', replace('foreign'), 'الجهاز ده متسجل على فرع أو حساب تاني', `الجهاز ده مربوط بفرع أو حساب تاني. ${SHELL_RECOVERY_SENTENCE}`,
      'المتصفح ده مربوط بفرع أو حساب تاني. لو سجّلته هنا هيتفك من هناك.'],
    ['key missing', replace('key_missing'), 'الجهاز ده محتاج يتسجل من جديد',
      `بيانات الجهاز اتمسحت أو اتغيّرت، فمش قادرين نتأكد إنه نفس الجهاز المتسجل. ${SHELL_RECOVERY_SENTENCE}`,
      'بيانات المتصفح اتمسحت أو اتغيّرت، فمش قادرين نتأكد إنه نفس الجهاز المتسجل. سجّله من جديد — مفيش مبيعات هتضيع.'],
  ] as const)('%s: in a shell and in a browser', (_, identity, title, shellBody, browserBody) => {
    expect(gateCopy(identity as GateIdentity, true)).toEqual({ title, body: shellBody });
    expect(gateCopy(identity as GateIdentity, false)).toEqual({ title, body: browserBody });
  });

  it('names the same texts for a key that changed as for one that is gone', () => {
    expect(gateCopy(replace('key_mismatch') as GateIdentity, true)).toEqual(gateCopy(replace('key_missing') as GateIdentity, true));
    expect(gateCopy(replace('key_mismatch') as GateIdentity, false)).toEqual(gateCopy(replace('key_missing') as GateIdentity, false));
  });
});

describe('staleDeviceLabel', () => {
  it.each([
    [replace('key_missing'), 'القديم'],
    [replace('key_mismatch'), 'القديم'],
    [{ state: 'replace', cause: 'key_mismatch', deviceId: ID, label: null }, ''],
    [replace('foreign'), null],
    [{ state: 'revoked', deviceId: ID, label: 'القديم', unsyncedCount: 0 }, null],
    [{ state: 'unregistered' }, null],
    [ready(), null],
  ] as const)('%j gives %j', (identity, expected) => {
    expect(staleDeviceLabel(identity as DeviceIdentity)).toBe(expected);
  });
});
