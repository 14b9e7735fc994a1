/**
 * The POS reads its device id and the label of its lock screen from the page's local storage once,
 * when it mounts. The activation is the record; local storage only mirrors it, and the shell writes
 * the mirror before every mount of the POS so that the two cannot disagree. The POS's branch comes
 * from the activation too, never from an address.
 */
import { DEVICE_LABEL_STORAGE_KEY, DEVICE_STORAGE_KEY } from '@morvat/web/lib/device-storage';
import type { ActivationRecord } from '../platform/ipc-contract';
import type { BranchRef } from './services';
import { pageStorage } from '@morvat/web/lib/page-storage';

export type RememberBranchRef = (ref: string, branchId: string) => void;

export function branchOfActivation(activation: ActivationRecord): BranchRef {
  return { branchId: activation.branch_id, ref: activation.branch_code };
}

/** Idempotent: the same activation always leaves the same content. Storage failures are ignored. */
export function projectActivation(
  activation: ActivationRecord,
  storage: Storage | null = pageStorage(),
  rememberBranchRef: RememberBranchRef = () => undefined,
): void {
  try {
    storage?.setItem(DEVICE_STORAGE_KEY, activation.device_id);
    storage?.setItem(DEVICE_LABEL_STORAGE_KEY, activation.label);
  } catch {
    // Page storage is best effort; the POS then opens without the mirror.
  }
  rememberBranchRef(activation.branch_code, activation.branch_id);
}

/** After the device was forgotten, so no POS can start with its id. The branch memory stays. */
export function clearActivationProjection(storage: Storage | null = pageStorage()): void {
  try {
    storage?.removeItem(DEVICE_STORAGE_KEY);
    storage?.removeItem(DEVICE_LABEL_STORAGE_KEY);
  } catch {
    // Best effort, as every use of page storage.
  }
}
