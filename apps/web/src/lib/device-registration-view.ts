/**
 * Pure rules of the browser's device registration: whether this browser can hold a device key,
 * who may register, which kind the registration is sent as. Permissions here are only hints for
 * what to show: the back end checks "device.manage" on every command.
 */
import type { DeviceDto, DeviceKind } from '@morvat/domain/contracts/devices';

export { DEVICE_LABEL_MAX } from '@morvat/domain/contracts/devices';

export type ReadinessBlocker = 'webCrypto' | 'indexedDb';

export interface BrowserReadiness {
  webCrypto: boolean;
  indexedDb: boolean;
  serviceWorker: boolean;
}

export interface ReadinessVerdict {
  /** In this order: a device key needs both, so either one missing blocks the registration. */
  blockers: ReadinessBlocker[];
  /** Without service workers the page cannot open with no network (an open page keeps selling). */
  warnServiceWorker: boolean;
  canRegister: boolean;
}

export interface DeviceAccess {
  canManage: boolean;
  /** Nobody is signed in, or the session ended. */
  signedOut: boolean;
  /** The branch's devices; empty unless `canManage`. */
  devices: DeviceDto[];
}

export interface RegistrationPlan {
  /** The kind sent with the registration. */
  registerAs: DeviceKind;
  /** Replace the current primary afterwards through the promotion command. */
  promoteAfter: boolean;
}

/** What this browser offers; read once by the caller (a missing or throwing property reads as absent). */
export function detectBrowserReadiness(scope: typeof globalThis = globalThis): BrowserReadiness {
  const has = (read: () => unknown) => {
    try {
      return Boolean(read());
    } catch {
      return false;
    }
  };
  return {
    // Only a secure context has the signing half of the Web Cryptography API.
    webCrypto: has(() => typeof scope.crypto?.subtle?.generateKey === 'function'),
    indexedDb: has(() => typeof scope.indexedDB?.open === 'function'),
    serviceWorker: has(() => typeof scope.navigator !== 'undefined' && 'serviceWorker' in scope.navigator),
  };
}

export function readinessVerdict(readiness: BrowserReadiness): ReadinessVerdict {
  const blockers: ReadinessBlocker[] = [];
  if (!readiness.webCrypto) blockers.push('webCrypto');
  if (!readiness.indexedDb) blockers.push('indexedDb');
  return { blockers, warnServiceWorker: !readiness.serviceWorker, canRegister: blockers.length === 0 };
}

export function activePrimaryDevice(devices: readonly DeviceDto[]): DeviceDto | null {
  return devices.find((device) => device.status === 'active' && device.kind === 'primary') ?? null;
}

/** A branch without a primary cashier gets one first. */
export function defaultDeviceKind(devices: readonly DeviceDto[]): DeviceKind {
  return activePrimaryDevice(devices) ? 'secondary' : 'primary';
}

export function canManageDevices(permissions: readonly string[] | null | undefined): boolean {
  return permissions?.includes('device.manage') ?? false;
}

/**
 * A primary while another device holds that role would only be refused (PRIMARY_DEVICE_EXISTS):
 * replacing the primary is two commands, join as secondary, then promote (whose sync checks apply).
 */
export function registrationPlan(wanted: DeviceKind, devices: readonly DeviceDto[]): RegistrationPlan {
  if (wanted === 'secondary') return { registerAs: 'secondary', promoteAfter: false };
  return activePrimaryDevice(devices) ? { registerAs: 'secondary', promoteAfter: true } : { registerAs: 'primary', promoteAfter: false };
}
