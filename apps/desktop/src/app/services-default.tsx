import { recordPrintAttempt } from '@morvat/web/api/print-attempts';
import { api } from '@morvat/web/api/client';
import { setPlatform } from '@morvat/web/platform/platform';
import { createDesktopPlatform, type DesktopPlatform as DesktopPlatformPort } from '../platform/desktopPlatform';
import { IpcFailure } from '../platform/ipc';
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

/**
 * The services the entry module hands to the shell. The parts of the front end that are not in this
 * build yet are stand-ins here, each saying what replaces it; the shell itself does not change when
 * they arrive:
 *
 * - createPrintCoordinator, enqueueTestPrint: the print coordinator and the test print of printing.
 */

export const defaultServices: ShellServices = {
  createPlatform: (deps) => createDesktopPlatform({ ...deps, recordPrintAttempt }),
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
  createPrintCoordinator: () => ({ start: () => Promise.resolve(), stop: () => undefined, saleSettled: () => undefined }),
  createUpdateWatch: (ipc, configured) => new UpdateWatch(ipc, configured),
  startRasterHost: () => Promise.reject(new Error('the receipt renderer is not part of this build yet')),
  enqueueTestPrint: () => Promise.reject(new IpcFailure('INTERNAL', 'test printing is not part of this build yet')),
  SetupWizard: (props) => <SetupWizard {...props} enqueueTestPrint={defaultServices.enqueueTestPrint} />,
  SignInRoute,
  PosWorkspace,
  UpdateBanner,
  UpdatesPanel,
  DiagnosticsPanel,
};
