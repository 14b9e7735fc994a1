/**
 * Unlock and lock of the device. The lock flag in the offline store keeps a locked counter shut
 * across reloads and lost networks; the cached offline grant stays, the flag alone keeps it from
 * opening the device.
 */
import { useCallback, useLayoutEffect, useRef, type MutableRefObject } from 'react';
import type { StaffSessionDto } from '@morvat/domain/contracts/staff';
import { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { api } from '../../../api/client.ts';
import { UserFacingError } from '../../../lib/messages.ts';
import { getPlatform } from '../../../platform/platform.ts';
import { lockKey } from '../pos-shared.ts';
import type { SessionEnds } from '../session-ends.ts';

export const LOCK_REFUSED_MESSAGE = 'فيه طلب أو تحصيل ماتسجّلش. جرّب تاني أو الغيه قبل ما تقفل الجهاز.';

export interface DeviceLockDeps {
  deviceId: string | null;
  online: boolean;
  storeRef: MutableRefObject<OfflineStore | null>;
  hasFailedOps: boolean;
  whenIdle: () => Promise<unknown>;
  loadWorkspace: (duringUnlock?: boolean) => Promise<void>;
  setDeviceLocked: (locked: boolean) => void;
  setStaffSession: (session: StaffSessionDto | null) => void;
  setOfflineGrant: (grant: SignedOfflineStaffGrant | null) => void;
  setError: (error: unknown) => void;
  sessionEnds: SessionEnds;
}

export interface DeviceLock {
  handleUnlockSuccess: (session: StaffSessionDto) => Promise<void>;
  handleLock: () => Promise<void>;
  /** Resolves once a lock's store flag and back-end request are done; an unlock is sent after it. */
  whenLockSettled: () => Promise<void>;
}

export function useDeviceLock(deps: DeviceLockDeps): DeviceLock {
  const ref = useRef(deps);
  useLayoutEffect(() => {
    ref.current = deps;
  });

  const store = useCallback(async (): Promise<OfflineStore> => {
    const { storeRef } = ref.current;
    storeRef.current ??= await getPlatform().openOfflineStore();
    return storeRef.current;
  }, []);

  // The session in the unlock answer is not applied: the workspace's session is the one the
  // after-unlock reload reads.
  const handleUnlockSuccess = useCallback(
    async (_session: StaffSessionDto) => {
      const { deviceId } = ref.current;
      if (deviceId) {
        await (await store()).setMeta(lockKey(deviceId), false);
        ref.current.setDeviceLocked(false);
      }
      const grantRequest: Promise<SignedOfflineStaffGrant | null> =
        deviceId && navigator.onLine
          ? (async () => {
              try {
                const answer = await api<{ grant?: unknown }>('POST', `/v1/devices/${deviceId}/offline-grant`, {});
                const grant = SignedOfflineStaffGrant.parse(answer?.grant);
                await (await store()).saveOfflineGrant(deviceId, grant);
                return grant;
              } catch {
                // A secondary device gets none; a failed save keeps the old one.
                return null;
              }
            })()
          : Promise.resolve(null);
      let reloadFailure: { error: unknown } | null = null;
      try {
        await ref.current.loadWorkspace(true);
      } catch (error) {
        reloadFailure = { error };
      }
      // After the reload, so the fresh grant wins over the cached one the reload read.
      const grant = await grantRequest;
      if (grant) ref.current.setOfflineGrant(grant);
      if (reloadFailure) throw reloadFailure.error;
    },
    [store],
  );

  const handleLock = useCallback(async () => {
    if (ref.current.hasFailedOps) {
      // A failed operation belongs to the staff member who made it.
      ref.current.setError(new UserFacingError(LOCK_REFUSED_MESSAGE));
      return;
    }
    await ref.current.whenIdle();
    const { deviceId, setDeviceLocked, setStaffSession, sessionEnds } = ref.current;
    setDeviceLocked(true);
    setStaffSession(null);
    if (!deviceId) return;
    await sessionEnds.track(async () => {
      try {
        await (await store()).setMeta(lockKey(deviceId), true);
      } catch {
        // The gate already shows; a reload online asks for a PIN anyway.
      }
      if (ref.current.online) await api('POST', `/v1/devices/${deviceId}/lock`, {}).catch(() => undefined);
    });
  }, [store]);

  const whenLockSettled = useCallback(() => ref.current.sessionEnds.settled(), []);

  return { handleUnlockSuccess, handleLock, whenLockSettled };
}
