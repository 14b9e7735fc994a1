import { useState } from 'react';
import type { AppState, Language } from '../platform/ipc-contract';
import type { Ipc } from '../platform/ipc';
import { Button } from '@morvat/web/components/Button';
import { languageTag } from './copy';

/** The fixed name of each language in its own words, so a cashier who cannot read the other finds it. */
export const LANGUAGE_NAMES: Record<Language, string> = { ar: 'العربي', en: 'English' };

export interface LanguageToggleProps {
  ipc: Ipc;
  state: AppState;
  onChange: (state: AppState) => void;
}

/** A quiet button that switches the native screens to the other language and saves it. */
export function LanguageToggle({ ipc, state, onChange }: LanguageToggleProps) {
  const [busy, setBusy] = useState(false);
  const target: Language = state.settings.language === 'ar' ? 'en' : 'ar';

  async function toggle() {
    setBusy(true);
    try {
      const settings = await ipc.invoke('settings_set', { settings: { ...state.settings, language: target } });
      onChange({ ...state, settings });
    } catch {
      console.error('[shell] language not saved');
    } finally {
      setBusy(false);
    }
  }

  return (
    <Button variant="quiet" lang={languageTag(target)} busy={busy} onClick={() => void toggle()}>
      {LANGUAGE_NAMES[target]}
    </Button>
  );
}
