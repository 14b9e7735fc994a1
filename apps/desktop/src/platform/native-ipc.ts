import { rawInvoke, rawListen } from 'virtual:morvat-bridge';
import { createIpc, type Ipc } from './ipc';

/**
 * The command bridge of the running application. The build resolves 'virtual:morvat-bridge' to the
 * Qt bridge adapter (bridge.ts in this folder); see vite.config.ts.
 */
export const nativeIpc: Ipc = createIpc(rawInvoke, rawListen);
