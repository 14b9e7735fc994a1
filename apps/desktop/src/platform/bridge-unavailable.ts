import type { RawInvoke, RawListen } from './ipc-types';

// Used by a build made without the Qt bridge adapter: every call fails as the native side would for
// an unknown command, so the page shows its boot failure screen instead of hanging.
export const rawInvoke: RawInvoke = (command) => Promise.reject(`Command ${command} not found`);
export const rawListen: RawListen = () => Promise.reject(new Error('no native bridge in this build'));
