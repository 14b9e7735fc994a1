/**
 * Mounts either the device gate or the workspace, once the device is decided (the workspace's
 * skeleton meanwhile). A gate is a real screen, so the shell is told the POS is ready as soon as
 * one shows; a ready device is announced by the workspace once it has loaded.
 */
import type { ReactNode } from 'react';
import { DEFAULT_DEVICE_LABEL } from '../../lib/device-identity.ts';
import { DeviceGate } from './components/DeviceGate.tsx';
import { PosSkeleton } from './components/PosShell.tsx';
import { useDeviceIdentity } from './hooks/useDeviceIdentity.ts';
import { usePosReady } from './pos-ready.ts';

/** What the cashier workspace is mounted with. */
export interface PosDeviceProps {
  branchId: string;
  branchRef: string;
  deviceId: string;
  /** The registered label, or the default until the back end or a registration told the page. */
  deviceLabel: string;
  /** The back end refused this device as revoked: leave the workspace for the gate. */
  onDeviceRevoked: () => void;
}

export interface PosDeviceBoundaryProps {
  branchId: string;
  branchRef: string;
  children: (device: PosDeviceProps) => ReactNode;
}

export function PosDeviceBoundary({ branchId, branchRef, children }: PosDeviceBoundaryProps) {
  const { identity, markRevoked, adopt } = useDeviceIdentity(branchId);
  usePosReady(identity !== null && identity.state !== 'ready');
  if (identity === null) return <PosSkeleton />;
  if (identity.state === 'ready') {
    return children({
      branchId,
      branchRef,
      deviceId: identity.deviceId,
      deviceLabel: identity.label || DEFAULT_DEVICE_LABEL,
      onDeviceRevoked: markRevoked,
    });
  }
  return <DeviceGate branchId={branchId} branchRef={branchRef} identity={identity} onRegistered={adopt} />;
}
