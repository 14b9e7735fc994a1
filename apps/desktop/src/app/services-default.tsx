import { useEffect } from 'react';
import { useCopy } from '../copy/CopyProvider';
import { IpcFailure, type Ipc } from '../platform/ipc';
import { Button } from '../ui/Button';
import { Brand } from '../ui/brand';
import { Notice } from '../ui/Notice';
import { NativeScreen } from './NativeScreen';
import { CommandAttempts } from '@morvat/web/lib/command-id';
import { clearDeviceKeyPair, getDevicePublicKeyBase64 } from '@morvat/web/lib/device-key';
import { startClockWatch } from '../platform/clock-watch';
import { clearActivationProjection, projectActivation } from './activation';
import type { DesktopPlatform, DesktopPlatformDeps, ShellServices, PosWorkspaceProps } from './services';
import { SetupWizard } from './setup/SetupWizard';
import type { ApiCall, ApiMethod, BootstrapStore } from './setup/setup-deps';
import { SignInRoute } from './SignInRoute';
import { useShell } from './shell-context';

/**
 * The services the entry module hands to the shell. The parts of the front end that are not in this
 * build yet are stand-ins here, each saying what replaces it; the shell itself does not change when
 * they arrive:
 *
 * - createPlatform / installPlatform: the desktop platform port (createDesktopPlatform) and the web
 *   POS's setPlatform.
 * - createSetupDeps's `api` (bridgeApi) and `openStore` (bridgeBootstrapStore): the web API client
 *   and the desktop platform port's offline store; the branch-code memory of projectActivation: the
 *   web POS's platform port.
 * - createPrintCoordinator, enqueueTestPrint: the print coordinator and the test print of printing.
 * - createUpdateWatch, UpdateBanner, UpdatesPanel, DiagnosticsPanel: updates and diagnostics.
 * - PosWorkspace: the web POS's cashier workspace.
 */

function missingText(language: 'ar' | 'en', ar: string, en: string) {
  return language === 'ar' ? ar : en;
}

/**
 * Until the web API client is in this build, setup's back-end calls go straight through api_request
 * with the client's error model (NETWORK with status 0 when no answer came; the error body's code
 * otherwise, INTERNAL when the answer is not one). No time-out of its own: the proxy has one.
 */
function bridgeApi(ipc: Ipc): ApiCall {
  const failure = (status: number, code: string, message: string) =>
    Object.assign(new Error(message), { name: 'ApiError', status, code });
  return async <T,>(method: ApiMethod, path: string, body?: unknown) => {
    let answer;
    try {
      answer = await ipc.invoke('api_request', {
        request: body === undefined ? { method, path } : { method, path, body: JSON.stringify(body) },
      });
    } catch {
      throw failure(0, 'NETWORK', 'network unavailable');
    }
    if (answer.status === 204) return undefined as T;
    let parsed: unknown;
    try {
      parsed = answer.text === '' ? null : JSON.parse(answer.text);
    } catch {
      throw failure(answer.status, 'INTERNAL', 'Unexpected response');
    }
    if (answer.status >= 200 && answer.status <= 299) return parsed as T;
    const error = (parsed as { error?: { code?: unknown; message?: unknown } } | null)?.error;
    throw typeof error?.message === 'string'
      ? failure(answer.status, typeof error.code === 'string' ? error.code : 'INTERNAL', error.message)
      : failure(answer.status, 'INTERNAL', 'Request failed');
  };
}

function bridgeBootstrapStore(ipc: Ipc): BootstrapStore {
  return {
    saveBootstrap: async (branchId, snapshot) => {
      await ipc.invoke('store_meta_set', { key: `bootstrap:${branchId}`, value: snapshot });
    },
  };
}

/** Takes the shell's settings and drops them: the POS side they feed (HTTP, printing, offline store) is not here yet. */
function pendingPlatform(_deps: DesktopPlatformDeps): DesktopPlatform {
  return {
    setClockTrusted: () => undefined,
    setActivation: () => undefined,
    setReceiptPrinter: () => undefined,
    setMenuOpener: () => undefined,
    isBusy: () => false,
    openOfflineStore: () => Promise.reject(new Error('the offline store is not part of this build yet')),
  };
}

/** Stands in for the cashier workspace: Arabic, as the POS always is. */
function PendingPosWorkspace({ branch, onReady }: PosWorkspaceProps) {
  const { setMenuOpen } = useShell();
  useEffect(() => onReady?.(), [onReady]);
  return (
    <main id="main" className="pending-pos" dir="rtl" lang="ar-EG">
      <header className="row between pending-pos__bar">
        <Brand />
        <Button onClick={() => setMenuOpen(true)}>قائمة الجهاز</Button>
      </header>
      <Notice tone="info">
        شاشة الكاشير لسه مش في النسخة دي (الفرع <bdi>{branch.ref}</bdi>).
      </Notice>
    </main>
  );
}

function PendingUpdatesPanel() {
  const { state } = useShell();
  const { t, language } = useCopy();
  if (!state.updates_configured) return <p className="native-note">{t.updatesNotConfigured}</p>;
  return <p className="native-note">{missingText(language, 'شاشة التحديثات لسه مش في النسخة دي.', 'The updates panel is not part of this build yet.')}</p>;
}

function PendingDiagnosticsPanel() {
  const { language } = useCopy();
  return <p className="native-note">{missingText(language, 'حالة الجهاز لسه مش في النسخة دي.', 'The device status panel is not part of this build yet.')}</p>;
}

export const defaultServices: ShellServices = {
  createPlatform: pendingPlatform,
  installPlatform: () => undefined,
  startClockWatch,
  createSetupDeps: (ipc) => ({
    ipc,
    api: bridgeApi(ipc),
    attempts: new CommandAttempts(),
    publicKey: getDevicePublicKeyBase64,
    // Until the desktop platform port is in this build, setup writes the branch snapshot itself,
    // under the same meta key the offline store uses.
    openStore: () => Promise.resolve(bridgeBootstrapStore(ipc)),
  }),
  projectActivation: (activation) => projectActivation(activation),
  clearActivationProjection: () => clearActivationProjection(),
  clearDeviceKeyPair,
  createPrintCoordinator: () => ({ start: () => Promise.resolve(), stop: () => undefined }),
  createUpdateWatch: () => ({
    start: () => () => undefined,
    check: () => Promise.reject(new IpcFailure('UPDATES_NOT_CONFIGURED', 'updates are not part of this build yet')),
    subscribe: () => () => undefined,
    snapshot: () => null,
  }),
  startRasterHost: () => Promise.reject(new Error('the receipt renderer is not part of this build yet')),
  enqueueTestPrint: () => Promise.reject(new IpcFailure('INTERNAL', 'test printing is not part of this build yet')),
  SetupWizard: (props) => <SetupWizard {...props} enqueueTestPrint={defaultServices.enqueueTestPrint} />,
  SignInRoute,
  PosWorkspace: PendingPosWorkspace,
  UpdateBanner: () => null,
  UpdatesPanel: PendingUpdatesPanel,
  DiagnosticsPanel: PendingDiagnosticsPanel,
};
