import { useCopy } from '../copy/CopyProvider';
import type { ReactNode } from 'react';

export interface NativeScreenProps {
  title: string;
  children?: ReactNode;
  /** Controls for the slim bar above the sheet. */
  actions?: ReactNode;
}

/** The full-window frame of every native screen, in the language of the nearest copy provider. */
export function NativeScreen({ title, children, actions }: NativeScreenProps) {
  const { dir, lang } = useCopy();
  return (
    <div className="native-screen" dir={dir} lang={lang}>
      {actions && <div className="shell-bar">{actions}</div>}
      <main id="main" className="auth-shell">
        <section className="sheet stack" aria-labelledby="native-title">
          <h1 id="native-title" tabIndex={-1}>
            {title}
          </h1>
          {children}
        </section>
      </main>
    </div>
  );
}
