import { useEffect, useRef } from 'react';
import { Outlet } from 'react-router';
import { useCopy } from '../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { useNotices } from './notice-hub';
import { useShell } from './shell-context';
import { ShellMenu } from './ShellMenu';

export const MENU_KEY = 'F10';

/** Wraps every route: the route's screen, the notice stack and the device menu; F10 toggles the menu. */
export function ShellLayout() {
  const { runtime, menuOpen, setMenuOpen, menuStart } = useShell();
  const { t, dir } = useCopy();
  const notices = useNotices(runtime.notices);
  const openRef = useRef(menuOpen);
  openRef.current = menuOpen;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== MENU_KEY) return;
      event.preventDefault();
      setMenuOpen(!openRef.current);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setMenuOpen]);

  const { UpdateBanner } = runtime.services;
  return (
    <>
      <Outlet />
      <div className="shell-notices" dir={dir} role="status" aria-live="polite">
        <UpdateBanner />
        {notices.map((notice) => (
          <div key={notice.id} className={`notice ${notice.tone}`}>
            <span>{notice.text}</span>
            <Button variant="quiet" onClick={() => runtime.notices.dismiss(notice.id)}>
              {t.dismiss}
            </Button>
          </div>
        ))}
      </div>
      {menuOpen && <ShellMenu key={menuStart} open onClose={() => setMenuOpen(false)} initialView={menuStart} />}
    </>
  );
}
