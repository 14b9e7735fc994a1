import { COPY } from '../copy/copy';
import type { Ipc } from '../platform/ipc';
import { PrintJobEvents } from '../platform/print-job-events';
import { bootSplash, type BootSplash } from './boot-splash';
import { NoticeHub } from './notice-hub';
import type { DesktopPlatform, SetupDeps, ShellServices } from './services';

/** Everything the shell shares for the life of the window; built once per page load. */
export interface DesktopRuntime {
  ipc: Ipc;
  events: PrintJobEvents;
  platform: DesktopPlatform;
  notices: NoticeHub;
  splash: BootSplash;
  /** The modules of the other parts of the front end that the shell mounts. */
  services: ShellServices;
  /** What the setup wizard and the sign-in route call; one for the life of the runtime. */
  setupDeps: SetupDeps;
  /** Stops the periodic clock check. */
  stop(): void;
}

export function createRuntime(ipc: Ipc, services: ShellServices, doc: Document = document): DesktopRuntime {
  const events = new PrintJobEvents();
  // The POS is Arabic whatever the shell's language, so its menu button is too.
  const platform = services.createPlatform({ ipc, events, menuLabel: COPY.ar.menuOpen });
  // Before the first render, so every API call of the web POS goes through the native client.
  services.installPlatform(platform);
  events.start(ipc).catch((error: unknown) => console.error('[print] job updates unavailable', error));
  const stopClock = services.startClockWatch(ipc, (trusted) => platform.setClockTrusted(trusted));
  const notices = new NoticeHub();
  const splash = bootSplash(doc);
  return {
    ipc,
    events,
    platform,
    notices,
    splash,
    services,
    setupDeps: services.createSetupDeps(ipc, platform),
    stop: stopClock,
  };
}
