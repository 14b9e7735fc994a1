/**
 * The browser gate's registration: who is asking (the branch snapshot's permissions, then the
 * branch's devices), the registration itself and, when the owner wants this page as the primary
 * while another device holds that role, the promotion after it.
 *
 * Each action runs with `busy` true and `error` cleared; its failure becomes `error`. A promotion
 * that fails keeps the device, registered as secondary, as `awaitingPromotion`: the owner then
 * retries or continues with it as a secondary. Nothing is set after unmount.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DeviceDto } from '@morvat/domain/contracts/devices';
import { api, ApiError } from '../../../api/client.ts';
import {
  listBranchDevices,
  promoteToPrimary,
  registerThisBrowser,
  type ApiCall,
  type DeviceRegistrationInput,
  type RegisteredBrowser,
} from '../../../lib/device-registration.ts';
import { canManageDevices, registrationPlan, type DeviceAccess } from '../../../lib/device-registration-view.ts';
import { useLoad, type LoadState } from '../../../lib/use-load.ts';

export interface DeviceRegistrationDeps {
  api: ApiCall;
  listBranchDevices: (branchId: string) => Promise<DeviceDto[]>;
  registerThisBrowser: (branchId: string, input: DeviceRegistrationInput) => Promise<RegisteredBrowser>;
  promoteToPrimary: (device: DeviceDto) => Promise<DeviceDto>;
}

const pageDeps: DeviceRegistrationDeps = { api, listBranchDevices, registerThisBrowser, promoteToPrimary };

export interface DeviceRegistrationOptions {
  branchId: string;
  onRegistered: (device: DeviceDto) => void;
  deps?: DeviceRegistrationDeps;
}

export interface DeviceRegistrationState {
  online: boolean;
  access: LoadState<DeviceAccess>;
  busy: boolean;
  error: unknown;
  awaitingPromotion: DeviceDto | null;
  register: (input: DeviceRegistrationInput) => void;
  retryPromotion: () => void;
  continueAsSecondary: () => void;
}

const NO_ACCESS: DeviceAccess = { canManage: false, signedOut: false, devices: [] };

export async function loadDeviceAccess(branchId: string, deps: DeviceRegistrationDeps): Promise<DeviceAccess> {
  try {
    const snapshot = await deps.api<{ permissions?: unknown }>('GET', `/v1/branches/${encodeURIComponent(branchId)}/bootstrap`);
    const permissions = Array.isArray(snapshot?.permissions)
      ? snapshot.permissions.filter((key): key is string => typeof key === 'string')
      : [];
    if (!canManageDevices(permissions)) return NO_ACCESS;
    return { canManage: true, signedOut: false, devices: await deps.listBranchDevices(branchId) };
  } catch (error) {
    if (error instanceof ApiError && (error.status === 401 || error.status === 403)) {
      return { ...NO_ACCESS, signedOut: error.status === 401 };
    }
    throw error;
  }
}

const navigatorOnline = () => typeof navigator === 'undefined' || navigator.onLine !== false;

export function useDeviceRegistration({ branchId, onRegistered, deps = pageDeps }: DeviceRegistrationOptions): DeviceRegistrationState {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const onRegisteredRef = useRef(onRegistered);
  onRegisteredRef.current = onRegistered;

  const [online, setOnline] = useState(navigatorOnline);
  const access = useLoad(() => loadDeviceAccess(branchId, depsRef.current), branchId);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [awaitingPromotion, setAwaitingPromotion] = useState<DeviceDto | null>(null);
  const mounted = useRef(false);
  const running = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A load that failed runs again by itself when the page comes back online.
  const accessRef = useRef(access);
  accessRef.current = access;
  useEffect(() => {
    const up = () => {
      setOnline(true);
      const now = accessRef.current;
      if (!now.loading && now.error !== null) now.reload();
    };
    const down = () => setOnline(false);
    window.addEventListener('online', up);
    window.addEventListener('offline', down);
    return () => {
      window.removeEventListener('online', up);
      window.removeEventListener('offline', down);
    };
  }, []);
  const { reload } = access;

  const handOver = useCallback((device: DeviceDto) => {
    if (mounted.current) onRegisteredRef.current(device);
  }, []);

  const run = useCallback(async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (cause) {
      if (mounted.current) setError(cause ?? new Error('device registration failed'));
    } finally {
      running.current = false;
      if (mounted.current) setBusy(false);
    }
  }, []);

  const promote = useCallback(
    async (device: DeviceDto) => {
      let promoted: DeviceDto;
      try {
        promoted = await depsRef.current.promoteToPrimary(device);
      } catch (cause) {
        if (mounted.current) setAwaitingPromotion(device);
        throw cause;
      }
      handOver(promoted);
    },
    [handOver],
  );

  const devices = access.data?.devices;
  const register = useCallback(
    (input: DeviceRegistrationInput) =>
      void run(async () => {
        const plan = registrationPlan(input.kind, devices ?? []);
        let registered: RegisteredBrowser;
        try {
          registered = await depsRef.current.registerThisBrowser(branchId, { label: input.label, kind: plan.registerAs });
        } catch (cause) {
          // Someone registered a primary meanwhile: show the branch's devices as they are now.
          if (cause instanceof ApiError && cause.code === 'PRIMARY_DEVICE_EXISTS' && mounted.current) reload();
          throw cause;
        }
        if (input.kind === 'primary' && registered.device.kind !== 'primary') await promote(registered.device);
        else handOver(registered.device);
      }),
    [run, devices, branchId, reload, promote, handOver],
  );

  const retryPromotion = useCallback(() => {
    const device = awaitingPromotion;
    if (device) void run(() => promote(device));
  }, [awaitingPromotion, run, promote]);

  const continueAsSecondary = useCallback(() => {
    const device = awaitingPromotion;
    if (!device || running.current) return;
    setAwaitingPromotion(null);
    handOver(device);
  }, [awaitingPromotion, handOver]);

  return { online, access, busy, error, awaitingPromotion, register, retryPromotion, continueAsSecondary };
}
