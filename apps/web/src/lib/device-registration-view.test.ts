import { describe, expect, it } from 'vitest';
import { device } from './testdata/fake-device-backend.ts';
import {
  activePrimaryDevice,
  canManageDevices,
  defaultDeviceKind,
  detectBrowserReadiness,
  readinessVerdict,
  registrationPlan,
} from './device-registration-view.ts';

const primary = device(1, { kind: 'primary' });
const revokedPrimary = device(2, { kind: 'primary', status: 'revoked' });
const secondary = device(3);

describe('registrationPlan', () => {
  it.each([
    ['secondary', [primary], { registerAs: 'secondary', promoteAfter: false }],
    ['secondary', [], { registerAs: 'secondary', promoteAfter: false }],
    ['primary', [secondary, primary], { registerAs: 'secondary', promoteAfter: true }],
    ['primary', [secondary], { registerAs: 'primary', promoteAfter: false }],
    // A revoked primary holds no role.
    ['primary', [revokedPrimary], { registerAs: 'primary', promoteAfter: false }],
    ['primary', [], { registerAs: 'primary', promoteAfter: false }],
  ] as const)('wanting %s among %j', (wanted, devices, plan) => {
    expect(registrationPlan(wanted, devices)).toEqual(plan);
  });

  it('defaults to a secondary only where an active primary exists', () => {
    expect([defaultDeviceKind([secondary, primary]), defaultDeviceKind([revokedPrimary, secondary])]).toEqual(['secondary', 'primary']);
    expect(activePrimaryDevice([revokedPrimary, secondary, primary])?.id).toBe(primary.id);
  });
});

describe('readinessVerdict', () => {
  it.each([
    [{ webCrypto: true, indexedDb: true, serviceWorker: true }, { blockers: [], warnServiceWorker: false, canRegister: true }],
    [{ webCrypto: true, indexedDb: true, serviceWorker: false }, { blockers: [], warnServiceWorker: true, canRegister: true }],
    [{ webCrypto: false, indexedDb: true, serviceWorker: true }, { blockers: ['webCrypto'], warnServiceWorker: false, canRegister: false }],
    [{ webCrypto: true, indexedDb: false, serviceWorker: false }, { blockers: ['indexedDb'], warnServiceWorker: true, canRegister: false }],
    [{ webCrypto: false, indexedDb: false, serviceWorker: false }, { blockers: ['webCrypto', 'indexedDb'], warnServiceWorker: true, canRegister: false }],
  ])('%j', (readiness, verdict) => {
    expect(readinessVerdict(readiness)).toEqual(verdict);
  });

  it('reads a missing or throwing interface as absent', () => {
    const scope = {
      crypto: {},
      get indexedDB() {
        throw new Error('SecurityError');
      },
      navigator: {},
    } as unknown as typeof globalThis;
    expect(detectBrowserReadiness(scope)).toEqual({ webCrypto: false, indexedDb: false, serviceWorker: false });
  });
});

it('canManageDevices reads only the permission list', () => {
  expect([canManageDevices(['device.manage']), canManageDevices(['order.create']), canManageDevices(null)]).toEqual([true, false, false]);
});
