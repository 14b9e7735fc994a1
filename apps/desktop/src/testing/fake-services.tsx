import { useEffect } from 'react';
import { vi } from 'vitest';
import type { DesktopRuntime } from '../app/runtime';
import { createRuntime } from '../app/runtime';
import type { DesktopPlatform, SetupDeps, ShellServices } from '../app/services';
import { CommandAttempts } from '@morvat/web/lib/command-id';
import { useShell } from '../app/shell-context';
import type { OfflineStore } from '@morvat/offline/offline-store';
import type { Ipc } from '../platform/ipc';

/** The platform double: records what the shell sets on it. */
export function fakePlatform() {
  const platform = {
    /** The clock flag the shell last set; null before it set one. */
    trusted: null as boolean | null,
    activation: null as { deviceId: string } | null,
    receiptPrinter: undefined as string | null | undefined,
    menuOpener: null as (() => void) | null,
    busy: false,
    clockTrusted: () => platform.trusted ?? false,
    setClockTrusted(trusted: boolean) {
      platform.trusted = trusted;
    },
    setActivation(activation: { deviceId: string } | null) {
      platform.activation = activation;
    },
    setReceiptPrinter(printer: string | null) {
      platform.receiptPrinter = printer;
    },
    setMenuOpener(open: (() => void) | null) {
      platform.menuOpener = open;
    },
    isBusy: () => platform.busy,
    openOfflineStore: () => Promise.resolve({ loadBootstrap: () => Promise.resolve(null) } as unknown as OfflineStore),
  };
  return platform satisfies DesktopPlatform;
}

export type FakePlatform = ReturnType<typeof fakePlatform>;

/** Every service as a double; the screens render markers the tests can find. */
export function fakeServices(platform: FakePlatform = fakePlatform()) {
  const coordinator = { start: vi.fn(() => Promise.resolve()), stop: vi.fn(), saleSettled: vi.fn() };
  const updates = {
    start: vi.fn(() => updates.stop),
    stop: vi.fn(),
    check: vi.fn(),
    subscribe: vi.fn(() => () => undefined),
    snapshot: vi.fn(() => null),
  };
  const services = {
    createPlatform: vi.fn(() => platform),
    installPlatform: vi.fn(),
    startClockWatch: vi.fn(() => () => undefined),
    createSetupDeps: vi.fn(
      (ipc: Ipc): SetupDeps => ({ ipc, api: vi.fn(), attempts: new CommandAttempts(), publicKey: vi.fn(), openStore: vi.fn() }),
    ),
    projectActivation: vi.fn(),
    clearActivationProjection: vi.fn(),
    clearDeviceKeyPair: vi.fn(() => Promise.resolve()),
    createPrintCoordinator: vi.fn(() => coordinator),
    createUpdateWatch: vi.fn(() => updates),
    startRasterHost: vi.fn(() => Promise.resolve(() => undefined)),
    enqueueTestPrint: vi.fn(() => Promise.resolve({} as never)),
    SetupWizard: ({ state }) => <p>setup wizard ({state.settings.language})</p>,
    SignInRoute: () => <p>sign-in route</p>,
    PosWorkspace: function PosWorkspace({ branch, onReady }) {
      const { setMenuOpen } = useShell();
      useEffect(() => onReady?.(), [onReady]);
      return (
        <button type="button" onClick={() => setMenuOpen(true)}>
          pos {branch.ref}
        </button>
      );
    },
    UpdateBanner: () => null,
    UpdatesPanel: () => <p>updates panel</p>,
    DiagnosticsPanel: () => <p>diagnostics panel</p>,
  } satisfies ShellServices;
  return { services, platform, coordinator, updates };
}

export function fakeRuntime(ipc: Ipc, services: ShellServices): DesktopRuntime {
  return createRuntime(ipc, services);
}
