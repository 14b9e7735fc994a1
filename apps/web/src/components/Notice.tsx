import type { ReactNode } from 'react';

export type NoticeTone = 'error' | 'warning' | 'success' | 'info';

export interface NoticeProps {
  tone: NoticeTone;
  children: ReactNode;
  /** False inside a region that already announces: then the notice has no role of its own. */
  announce?: boolean;
  className?: string;
}

export function Notice({ tone, children, announce = true, className }: NoticeProps) {
  const role = announce ? (tone === 'error' ? 'alert' : 'status') : undefined;
  return (
    <div className={`notice ${tone}${className ? ` ${className}` : ''}`} role={role}>
      {children}
    </div>
  );
}
