/**
 * The device this page acts as, in local storage. The id and the device key pair are written and
 * cleared together; the label is only a cache for the lock screen. In the desktop shell the
 * activation is the record and the shell writes both keys before every mount of the POS.
 */
export const DEVICE_STORAGE_KEY = 'tovrel_registered_device_id';
export const DEVICE_LABEL_STORAGE_KEY = 'tovrel_registered_device_label';
