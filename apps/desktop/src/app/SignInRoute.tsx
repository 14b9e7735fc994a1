import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useCopy } from '../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { NativeScreen } from '../screens/NativeScreen';
import { SignInForm } from './screens/SignInForm';
import type { SetupDeps } from './setup/setup-deps';
import { useShell } from './shell-context';
import { MENU_KEY } from './ShellLayout';

/** The activated shell's "/login": after signing in the owner goes straight back to the POS. */
export function SignInRoute({ deps }: { deps: SetupDeps }) {
  const { runtime, setMenuOpen } = useShell();
  const { t } = useCopy();
  const navigate = useNavigate();
  // A start that lands here still removes the splash; a second release is harmless.
  useEffect(() => runtime.splash.release(), [runtime]);
  return (
    <NativeScreen
      title={t.signInTitle}
      actions={
        <Button variant="quiet" aria-keyshortcuts={MENU_KEY} onClick={() => setMenuOpen(true)}>
          {t.menuOpen}
        </Button>
      }
    >
      <SignInForm deps={deps} onSignedIn={() => void navigate('/pos', { replace: true })} />
    </NativeScreen>
  );
}
