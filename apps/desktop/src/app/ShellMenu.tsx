import { useState } from 'react';
import { useNavigate } from 'react-router';
import type { CopyKey } from '../copy/copy';
import { useCopy } from '../copy/CopyProvider';
import type { AppState } from '../platform/ipc-contract';
import { errorText } from '../copy/error-text';
import { SettingsPanel } from '../screens/SettingsPanel';
import { Button } from '@morvat/web/components/Button';
import { Dialog } from '@morvat/web/components/Dialog';
import { Notice } from '@morvat/web/components/Notice';
import type { DesktopRuntime } from './runtime';
import { useShell, type MenuView } from './shell-context';

type View = 'home' | 'settings' | 'diagnostics' | 'updates' | 'sign_out' | 'forget';

const TITLES: Record<View, CopyKey> = {
  home: 'menuTitle',
  settings: 'menuSettings',
  diagnostics: 'menuDiagnostics',
  updates: 'menuUpdates',
  sign_out: 'menuSignOut',
  forget: 'menuForget',
};

export interface ShellMenuProps {
  open: boolean;
  onClose: () => void;
  initialView?: MenuView;
}

/**
 * After a failed forget the native side may already have let go of the activation (a later step of
 * the command failed): read the state again and follow it, so the page never keeps selling for a
 * device the native side no longer holds. Resolves to the fresh state, or null when it cannot be read.
 */
async function followStateAfterFailedForget(runtime: DesktopRuntime, deviceId: string): Promise<AppState | null> {
  let fresh: AppState;
  try {
    fresh = await runtime.ipc.invoke('app_state', {});
  } catch {
    console.error('[shell] app_state failed');
    return null;
  }
  runtime.platform.setClockTrusted(fresh.clock_trusted);
  if (fresh.activation?.device_id !== deviceId) await forgetPageIdentity(runtime);
  return fresh;
}

/** Drops what the page keeps of a device the native side no longer holds. */
async function forgetPageIdentity(runtime: DesktopRuntime) {
  runtime.services.clearActivationProjection();
  try {
    await runtime.services.clearDeviceKeyPair();
  } catch {
    console.error('[shell] device key kept');
  }
}

/** An explanation and its one danger-style confirming button. */
function Confirm({ body, label, busy, onConfirm }: { body: string; label: string; busy: boolean; onConfirm: () => Promise<void> }) {
  return (
    <>
      <p>{body}</p>
      <Button variant="danger" busy={busy} onClick={() => void onConfirm()}>
        {label}
      </Button>
    </>
  );
}

/** The device menu: a modal dialog over the POS, opened with F10 or from the POS. */
export function ShellMenu({ open, onClose, initialView = 'home' }: ShellMenuProps) {
  const { runtime, state, setState } = useShell();
  const { t, dir, lang } = useCopy();
  const navigate = useNavigate();
  const [view, setView] = useState<View>(initialView);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const { services, ipc, platform } = runtime;

  function go(next: View) {
    setView(next);
    setError(null);
  }

  function close() {
    setView('home');
    setError(null);
    onClose();
  }

  /** Sign-out and forget wait while the POS is still sending orders or payments. */
  async function guarded(action: () => Promise<void>) {
    if (platform.isBusy()) {
      setError(t.busyRefused);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure, t));
    } finally {
      setBusy(false);
    }
  }

  const signOut = () =>
    guarded(async () => {
      await ipc.invoke('session_clear', {});
      close();
      void navigate('/login');
    });

  const forget = () =>
    guarded(async () => {
      const deviceId = state.activation?.device_id ?? '';
      let next: AppState;
      try {
        next = await ipc.invoke('activation_clear', {});
      } catch (failure) {
        const fresh = await followStateAfterFailedForget(runtime, deviceId);
        if (fresh) setState(fresh);
        throw failure;
      }
      await forgetPageIdentity(runtime);
      close();
      setState(next);
    });

  async function openOwnerConsole() {
    setError(null);
    try {
      await ipc.invoke('open_web', { target: 'owner_console' });
    } catch (failure) {
      setError(errorText(failure, t));
    }
  }

  const { DiagnosticsPanel, UpdatesPanel } = services;
  return (
    <Dialog open={open} onClose={close} title={t[TITLES[view]]} dir={dir} lang={lang}>
      <div className="stack native-menu" dir={dir} lang={lang}>
        {view === 'home' && (
          <>
            <Button block onClick={() => go('settings')}>
              {t.menuSettings}
            </Button>
            <Button block onClick={() => go('diagnostics')}>
              {t.menuDiagnostics}
            </Button>
            <Button block onClick={() => go('updates')}>
              {t.menuUpdates}
            </Button>
            <Button block onClick={() => void openOwnerConsole()}>
              {t.menuOwnerConsole}
            </Button>
            <Button block onClick={() => go('sign_out')}>
              {t.menuSignOut}
            </Button>
            <Button block variant="danger" onClick={() => go('forget')}>
              {t.menuForget}
            </Button>
          </>
        )}
        {view === 'settings' && (
          <SettingsPanel
            ipc={runtime.ipc}
            state={state}
            onStateChange={setState}
            enqueueTestPrint={runtime.services.enqueueTestPrint}
          />
        )}
        {view === 'diagnostics' && <DiagnosticsPanel />}
        {view === 'updates' && <UpdatesPanel />}
        {view === 'sign_out' && <Confirm body={t.signOutBody} label={t.signOutConfirm} busy={busy} onConfirm={signOut} />}
        {view === 'forget' && <Confirm body={t.forgetBody} label={t.forgetConfirm} busy={busy} onConfirm={forget} />}
        {error && <Notice tone="error">{error}</Notice>}
        {view !== 'home' && (
          <Button variant="quiet" onClick={() => go('home')}>
            {t.back}
          </Button>
        )}
      </div>
    </Dialog>
  );
}
