import type { ReactNode } from 'react';
import { Button } from './Button';
import { Notice } from './Notice';

export interface FullPageErrorProps {
  message: string;
  onRetry: () => void;
  /** A way out that retrying cannot give, such as a sign-in link. */
  extra?: ReactNode;
}

export function FullPageError({ message, onRetry, extra }: FullPageErrorProps) {
  return (
    <main id="main" className="auth-shell">
      <section className="sheet stack">
        <Notice tone="error">{message}</Notice>
        {extra}
        <Button variant="primary" onClick={onRetry}>
          جرّب تاني
        </Button>
      </section>
    </main>
  );
}
