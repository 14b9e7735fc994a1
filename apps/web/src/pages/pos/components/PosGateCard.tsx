/**
 * Full-screen cards for a POS that cannot start, and the ways out of them: the owner console, the
 * shell's menu, a retry or a sign-in.
 */
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { EmptyState } from '../../../components/EmptyState.tsx';
import { FullPageError } from '../../../components/FullPageError.tsx';
import { ApiError } from '../../../api/client.ts';
import { branchPath, useBranchRef } from '../../../lib/branch-ref.ts';
import { messageFor } from '../../../lib/messages.ts';
import { getPlatform } from '../../../platform/platform.ts';
import { ShellMenuButton } from './PosShell.tsx';

export interface PosGateCardProps {
  title: string;
  body: string;
  action: ReactNode;
}

export function PosGateCard({ title, body, action }: PosGateCardProps) {
  return (
    <main id="main" className="lock-screen" dir="rtl" lang="ar-EG">
      <div className="lock-screen__card">
        <EmptyState title={title} body={body} action={action} />
        {getPlatform().shell && (
          <div className="lock-screen__foot row">
            <ShellMenuButton className="btn quiet" />
          </div>
        )}
      </div>
    </main>
  );
}

export function OwnerConsoleLink() {
  const { ref } = useBranchRef();
  return (
    <Link className="btn quiet" to={branchPath(ref)}>
      لوحة المالك
    </Link>
  );
}

export interface PosLoadErrorProps {
  error: unknown;
  branchRef: string;
  onRetry: () => void;
}

/** The workspace's first load failed and no cached catalogue exists. */
export function PosLoadError({ error, branchRef, onRetry }: PosLoadErrorProps) {
  const signIn =
    error instanceof ApiError && error.code === 'UNAUTHENTICATED' ? (
      <Link className="btn primary" to="/login" state={{ ownerBranchId: branchRef }}>
        سجّل دخول
      </Link>
    ) : undefined;
  return (
    <div dir="rtl" lang="ar-EG">
      <FullPageError message={messageFor(error)} onRetry={onRetry} extra={signIn} />
    </div>
  );
}
