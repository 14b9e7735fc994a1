/**
 * The device this page acts as: its id and label in local storage (next to the key pair of
 * lib/device-key). Every sale queued offline is filed under the id, so the id changes only by a
 * registration, a recovery by key, or the shell (which mirrors its activation before every mount
 * and removes both keys when it forgets the device). The label is only a cache for the screens.
 *
 * Page storage is best effort: an unreadable storage reads as no device, a failed write is
 * ignored. An id that is not a UUID reads as none: it would otherwise go into request paths.
 */
import { isUuid } from '@morvat/domain/contracts/common';
import { DEVICE_LABEL_STORAGE_KEY, DEVICE_STORAGE_KEY } from './device-storage.ts';
import { pageStorage } from './page-storage.ts';

/** Each request of the device check gives up after this long: a slow answer never holds the till. */
export const DEVICE_CHECK_TIMEOUT_MS = 3000;
/** The label a device shows until the back end or a registration names it. */
export const DEFAULT_DEVICE_LABEL = 'كاشير الكاونتر';

/** Null for a key that is absent (or when the page has no storage). */
export interface StoredDevice {
  id: string | null;
  label: string | null;
}

export function readStoredDevice(storage: Storage | null = pageStorage()): StoredDevice {
  try {
    const id = storage?.getItem(DEVICE_STORAGE_KEY) ?? null;
    const label = storage?.getItem(DEVICE_LABEL_STORAGE_KEY) ?? null;
    return { id: id !== null && isUuid(id) ? id : null, label };
  } catch {
    return { id: null, label: null };
  }
}

/** Writes both keys (a label of null removes the label's key). */
export function storeDevice(device: { id: string; label: string | null }, storage: Storage | null = pageStorage()): void {
  try {
    storage?.setItem(DEVICE_STORAGE_KEY, device.id);
    if (device.label === null) storage?.removeItem(DEVICE_LABEL_STORAGE_KEY);
    else storage?.setItem(DEVICE_LABEL_STORAGE_KEY, device.label);
  } catch {
    // Best effort: the page then acts on the device for this mount only.
  }
}

export function clearStoredDevice(storage: Storage | null = pageStorage()): void {
  try {
    storage?.removeItem(DEVICE_STORAGE_KEY);
    storage?.removeItem(DEVICE_LABEL_STORAGE_KEY);
  } catch {
    // Best effort, as every use of page storage.
  }
}
