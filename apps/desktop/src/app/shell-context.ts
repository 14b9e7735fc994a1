import { createContext, useContext } from 'react';
import type { AppState } from '../platform/ipc-contract';
import type { DesktopRuntime } from './runtime';
import type { UpdateWatch } from './services';

export type MenuView = 'home' | 'updates';

/** What the activated shell shares with every screen inside it. */
export interface ShellContextValue {
  runtime: DesktopRuntime;
  state: AppState;
  setState: (state: AppState) => void;
  menuOpen: boolean;
  /** Opens or closes the menu; always resets the view it opens on to "home". */
  setMenuOpen: (open: boolean) => void;
  updates: UpdateWatch;
  openUpdates: () => void;
  menuStart: MenuView;
}

export const ShellContext = createContext<ShellContextValue | null>(null);

export function useShell(): ShellContextValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error('useShell outside the activated shell');
  return value;
}
