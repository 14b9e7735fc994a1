import { useCallback, useEffect, useRef, useState } from 'react';
import { COPY } from '../copy/copy';
import { CopyProvider } from '../copy/CopyProvider';
import type { AppState } from '../platform/ipc-contract';
import { RecoveryScreen, isUsable } from '../screens/RecoveryScreen';
import { BootLoading } from '@morvat/web/components/brand';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { ActivatedApp } from './ActivatedApp';
import { NativeScreen } from '../screens/NativeScreen';
import type { DesktopRuntime } from './runtime';

export type Mode = 'setup' | 'activated';

export type BootState =
  | { kind: 'loading' }
  | { kind: 'failed' }
  | { kind: 'ready'; state: AppState; mode: Mode };

type Screen = 'recovery' | 'activated' | 'setup';

export function screenFor(state: AppState, mode: Mode): Screen {
  if (!isUsable(state)) return 'recovery';
  if (mode === 'activated' && state.activation) return 'activated';
  return 'setup';
}

/**
 * The root screen: reads the application state and shows the recovery screen, the setup wizard or
 * the activated shell, each in the device's language.
 */
export function App({ runtime }: { runtime: DesktopRuntime }) {
  const [boot, setBoot] = useState<BootState>({ kind: 'loading' });
  // Only the answer of the latest read counts (a retry, or the strict mode's second run).
  const reads = useRef(0);

  const load = useCallback(() => {
    const read = ++reads.current;
    setBoot({ kind: 'loading' });
    runtime.ipc.invoke('app_state', {}).then(
      (state) => {
        if (read !== reads.current) return;
        runtime.platform.setClockTrusted(state.clock_trusted);
        setBoot({ kind: 'ready', state, mode: state.activation ? 'activated' : 'setup' });
      },
      () => {
        if (read !== reads.current) return;
        console.error('[shell] app_state failed');
        setBoot({ kind: 'failed' });
      },
    );
  }, [runtime]);

  useEffect(load, [load]);

  /** After a native change; ignored unless ready. Only the wizard's finish enters "activated". */
  const setState = useCallback((state: AppState) => {
    setBoot((current) =>
      current.kind === 'ready'
        ? { kind: 'ready', state, mode: current.mode === 'activated' && state.activation ? 'activated' : 'setup' }
        : current,
    );
  }, []);

  const finishSetup = useCallback((state: AppState) => {
    setBoot((current) => (current.kind === 'ready' ? { kind: 'ready', state, mode: 'activated' } : current));
  }, []);

  const screen = boot.kind === 'ready' ? screenFor(boot.state, boot.mode) : null;

  // The POS releases the splash itself once its first real screen is on.
  useEffect(() => {
    if (boot.kind === 'failed' || (screen !== null && screen !== 'activated')) runtime.splash.release();
  }, [boot.kind, screen, runtime]);

  if (boot.kind === 'loading') return <BootLoading label={COPY.ar.loading} />;

  if (boot.kind === 'failed') {
    return (
      <NativeScreen title="Morvat">
        <Notice tone="error">{COPY.ar.bootFailed}</Notice>
        <Button variant="primary" onClick={load}>
          {COPY.ar.retry}
        </Button>
      </NativeScreen>
    );
  }

  const { state } = boot;
  const { SetupWizard } = runtime.services;
  return (
    <CopyProvider language={state.settings.language}>
      {screen === 'recovery' ? (
        <RecoveryScreen ipc={runtime.ipc} database={state.database} />
      ) : screen === 'activated' && state.activation ? (
        <ActivatedApp
          key={state.activation.device_id}
          runtime={runtime}
          deps={runtime.setupDeps}
          state={state}
          activation={state.activation}
          setState={setState}
        />
      ) : (
        <SetupWizard deps={runtime.setupDeps} state={state} onStateChange={setState} onFinished={finishSetup} />
      )}
    </CopyProvider>
  );
}
