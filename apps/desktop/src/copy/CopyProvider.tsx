import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { COPY, directionOf, languageTag, type Copy, type Language } from './copy';

export interface CopyContextValue {
  t: Copy;
  language: Language;
  dir: 'rtl' | 'ltr';
  /** The tag written on native elements: "ar-EG" or "en". */
  lang: 'ar-EG' | 'en';
}

function contextFor(language: Language): CopyContextValue {
  return { t: COPY[language], language, dir: directionOf(language), lang: languageTag(language) };
}

// Screens outside any provider (the loading view, the boot failure screen) speak Arabic.
const CopyContext = createContext<CopyContextValue>(contextFor('ar'));

export function CopyProvider({ language, children }: { language: Language; children: ReactNode }) {
  const value = useMemo(() => contextFor(language), [language]);
  return <CopyContext.Provider value={value}>{children}</CopyContext.Provider>;
}

export function useCopy(): CopyContextValue {
  return useContext(CopyContext);
}
