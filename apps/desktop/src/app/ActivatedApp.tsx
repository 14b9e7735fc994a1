import { useCallback, useEffect, useMemo, useState } from 'react';
import { RouterProvider } from 'react-router';
import { loadPrintPrefs } from '@morvat/web/pages/pos/print';
import { fill } from '../copy/copy';
import { useCopy } from '../copy/CopyProvider';
import type { ActivationRecord, AppState } from '../platform/ipc-contract';
import type { DesktopRuntime } from './runtime';
import type { SetupDeps } from './services';
import { ShellContext, type MenuView, type ShellContextValue } from './shell-context';
import { ShellLayout } from './ShellLayout';
import { createShellRouter } from './shell-router';

export interface ActivatedAppProps {
  runtime: DesktopRuntime;
  deps: SetupDeps;
  state: AppState;
  activation: ActivationRecord;
  setState: (state: AppState) => void;
}

/** The activated shell: the POS under a small router, the device menu and the floating notices. */
export function ActivatedApp({ runtime, deps, state, activation, setState }: ActivatedAppProps) {
  const { t } = useCopy();
  const [menu, setMenu] = useState<{ open: boolean; start: MenuView }>({ open: false, start: 'home' });
  const { services, platform, ipc, notices } = runtime;

  // Made once for the life of this shell, in this order.
  const [parts] = useState(() => {
    const updates = services.createUpdateWatch(ipc, state.updates_configured);
    // The POS reads the device id once when it mounts, so the projection comes first.
    services.projectActivation(activation);
    const ambiguousText = t.printAmbiguous;
    const coordinator = services.createPrintCoordinator({
      ipc,
      events: runtime.events,
      api: deps.api,
      branchId: activation.branch_id,
      deviceId: activation.device_id,
      loadPrefs: loadPrintPrefs,
      loadBootstrap: (branchId) => platform.openOfflineStore().then((store) => store.loadBootstrap(branchId)),
      onAmbiguousJobs: (count) => notices.push(fill(ambiguousText, { count }), 'warning'),
    });
    const { PosWorkspace, SignInRoute } = services;
    const router = createShellRouter({
      layout: <ShellLayout />,
      pos: (
        <PosWorkspace
          branch={{ branchId: activation.branch_id, ref: activation.branch_code }}
          onReady={runtime.splash.release}
        />
      ),
      signIn: <SignInRoute deps={deps} />,
      openOwnerConsole: () => {
        ipc.invoke('open_web', { target: 'owner_console' }).catch(() => console.error('[shell] open_web failed'));
      },
    });
    return { updates, coordinator, router };
  });

  useEffect(() => parts.updates.start(), [parts]);

  useEffect(() => {
    platform.setActivation({ deviceId: activation.device_id, coordinator: parts.coordinator });
    parts.coordinator.start().catch((error: unknown) => console.error('[print] startup recovery failed', error));
    return () => {
      parts.coordinator.stop();
      platform.setActivation(null);
    };
  }, [platform, parts, activation.device_id]);

  useEffect(() => platform.setReceiptPrinter(state.settings.printer), [platform, state.settings.printer]);

  useEffect(() => {
    platform.setMenuOpener(() => setMenu({ open: true, start: 'home' }));
    return () => platform.setMenuOpener(null);
  }, [platform]);

  // Renewed when the language changes, so the notice text follows it.
  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    ipc
      .listen('close-blocked', () => notices.push(t.closeBlocked, 'warning'))
      .then(
        (stop) => {
          if (gone) stop();
          else unlisten = stop;
        },
        () => console.error('[shell] close-blocked unavailable'),
      );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [ipc, notices, t]);

  const setMenuOpen = useCallback((open: boolean) => setMenu({ open, start: 'home' }), []);
  const openUpdates = useCallback(() => setMenu({ open: true, start: 'updates' }), []);

  const value = useMemo<ShellContextValue>(
    () => ({
      runtime,
      state,
      setState,
      menuOpen: menu.open,
      setMenuOpen,
      updates: parts.updates,
      openUpdates,
      menuStart: menu.start,
    }),
    [runtime, state, setState, menu, setMenuOpen, parts, openUpdates],
  );

  return (
    <ShellContext.Provider value={value}>
      <RouterProvider router={parts.router} />
    </ShellContext.Provider>
  );
}
