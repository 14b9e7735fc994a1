/// <reference types="vite/client" />

declare module 'virtual:morvat-bridge' {
  import type { RawInvoke, RawListen } from './platform/ipc-types';
  export const rawInvoke: RawInvoke;
  export const rawListen: RawListen;
}
