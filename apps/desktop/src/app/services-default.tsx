import { recordPrintAttempt } from '@morvat/web/api/print-attempts';
import { api } from '@morvat/web/api/client';
import { setPlatform } from '@morvat/web/platform/platform';
import { createDesktopPlatform, type DesktopPlatform as DesktopPlatformPort } from '../platform/desktopPlatform';
import { CommandAttempts } from '@morvat/web/lib/command-id';
import { clearDeviceKeyPair, getDevicePublicKeyBase64 } from '@morvat/web/lib/device-key';
import { startClockWatch } from '../platform/clock-watch';
import { clearActivationProjection, projectActivation } from './activation';
import { rememberBranchRef } from '@morvat/web/lib/branch-ref';
import { PosWorkspace } from '@morvat/web/embed/PosWorkspace';
import type { ShellServices } from './services';
import { SetupWizard } from './setup/SetupWizard';
import type { BootstrapStore } from './setup/setup-deps';
import { SignInRoute } from './SignInRoute';
import { DiagnosticsPanel } from './screens/DiagnosticsPanel';
import { UpdateBanner } from './UpdateBanner';
import { UpdatesPanel } from './screens/UpdatesPanel';
import { UpdateWatch } from './update-watch';
import { runManualPrint } from '../printing/manual-print';
import { enqueueTestPrint, PrintCoordinator } from '../printing/print-coordinator';
import { toPrintPayload } from '../printing/print-payload';
import { startRasterHost } from '../print/raster/raster-host';

/** The services the entry module hands to the shell. */

export const defaultServices: ShellServices = {
  createPlatform: (deps) => createDesktopPlatform({ ...deps, recordPrintAttempt, manualPrinting: { runManualPrint, toPrintPayload } }),
  installPlatform: (platform) => setPlatform(platform as DesktopPlatformPort),
  startClockWatch,
  createSetupDeps: (ipc, platform) => ({
    ipc,
    api,
    attempts: new CommandAttempts(),
    publicKey: getDevicePublicKeyBase64,
    openStore: () => platform.openOfflineStore() as Promise<BootstrapStore>,
  }),
  projectActivation: (activation) => projectActivation(activation, undefined, rememberBranchRef),
  clearActivationProjection: () => clearActivationProjection(),
  clearDeviceKeyPair,
  createPrintCoordinator: (options) => new PrintCoordinator(options),
  createUpdateWatch: (ipc, configured) => new UpdateWatch(ipc, configured),
  startRasterHost: (ipc) => startRasterHost(ipc),
  enqueueTestPrint,
  SetupWizard: (props) => <SetupWizard {...props} enqueueTestPrint={defaultServices.enqueueTestPrint} />,
  SignInRoute,
  PosWorkspace,
  UpdateBanner,
  UpdatesPanel,
  DiagnosticsPanel,
};
