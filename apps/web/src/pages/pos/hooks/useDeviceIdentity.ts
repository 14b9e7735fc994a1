/**
 * Decides once per mount (and again when the branch changes) which device this page is, before the
 * workspace starts: the workspace then locks the owner's session, and only an unlocked owner session
 * may ask the back end to check the device key. `identity` is null meanwhile.
 *
 * Nothing here ever blocks the till: offline, a check without an answer (3 s per request), or any
 * failure of the reconciliation itself opens on the stored device. Results arriving after unmount
 * (or for an older branch) are dropped.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DeviceDto } from '@morvat/domain/contracts/devices';
import { readStoredDevice, storeDevice, type StoredDevice } from '../../../lib/device-identity.ts';
import { countUnsyncedOutbox, proveDeviceKey, type StoredDeviceCheck } from '../../../lib/device-registration.ts';
import { useRequestGuard } from '../../../lib/use-request-guard.ts';
import { deriveDeviceIdentity, type DeviceIdentity } from '../device-identity-view.ts';

export interface DeviceIdentityDeps {
  readStoredDevice: () => StoredDevice;
  storeDevice: (device: { id: string; label: string | null }) => void;
  /** The navigator's online flag. */
  online: () => boolean;
  proveDeviceKey: (deviceId: string) => Promise<StoredDeviceCheck>;
  countUnsyncedOutbox: () => Promise<number>;
}

export const pageDeviceIdentityDeps: DeviceIdentityDeps = {
  readStoredDevice: () => readStoredDevice(),
  storeDevice: (device) => storeDevice(device),
  online: () => typeof navigator === 'undefined' || navigator.onLine !== false,
  proveDeviceKey: (deviceId) => proveDeviceKey(deviceId),
  countUnsyncedOutbox,
};

export interface DeviceIdentityState {
  identity: DeviceIdentity | null;
  /** The back end refused this device as revoked (a staff unlock): leave for the gate. */
  markRevoked: () => void;
  /** A registration, a recovery or a secondary the owner continues with: open the till on it. */
  adopt: (device: DeviceDto) => void;
}

/** A failed count is unknown: possibly holding work, so nothing is replaced on a guess. */
const countOrUnknown = (deps: DeviceIdentityDeps) => deps.countUnsyncedOutbox().catch(() => null);

export async function reconcileDeviceIdentity(branchId: string, deps: DeviceIdentityDeps): Promise<DeviceIdentity> {
  const stored = deps.readStoredDevice();
  const onStored = () => deriveDeviceIdentity({ stored, branchId, check: null, unsyncedCount: null });
  if (stored.id === null) return onStored();
  try {
    // Nobody can be asked.
    if (!deps.online()) return onStored();
    const check = await deps.proveDeviceKey(stored.id);
    const unsyncedCount = check.kind === 'verified' || check.kind === 'unavailable' ? null : await countOrUnknown(deps);
    const identity = deriveDeviceIdentity({ stored, branchId, check, unsyncedCount });
    if (identity.state === 'ready' && identity.label !== stored.label) {
      deps.storeDevice({ id: identity.deviceId, label: identity.label });
    }
    return identity;
  } catch {
    return onStored();
  }
}

export function useDeviceIdentity(branchId: string, deps: DeviceIdentityDeps = pageDeviceIdentityDeps): DeviceIdentityState {
  const [identity, setIdentity] = useState<DeviceIdentity | null>(null);
  const guard = useRequestGuard();
  const depsRef = useRef(deps);
  depsRef.current = deps;

  useEffect(() => {
    const isCurrent = guard();
    setIdentity(null);
    void reconcileDeviceIdentity(branchId, depsRef.current).then((result) => {
      if (isCurrent()) setIdentity(result);
    });
  }, [branchId, guard]);

  const markRevoked = useCallback(() => {
    const stored = depsRef.current.readStoredDevice();
    const deviceId = stored.id;
    if (deviceId === null) return;
    const isCurrent = guard();
    void countOrUnknown(depsRef.current).then((unsyncedCount) => {
      if (isCurrent()) setIdentity({ state: 'revoked', deviceId, label: stored.label, unsyncedCount });
    });
  }, [guard]);

  const adopt = useCallback(
    (device: DeviceDto) => {
      // Whatever was still in flight no longer decides.
      guard();
      setIdentity({ state: 'ready', deviceId: device.id, label: device.label });
    },
    [guard],
  );

  return { identity, markRevoked, adopt };
}
