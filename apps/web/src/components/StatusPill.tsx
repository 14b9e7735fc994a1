import type { ReactNode } from 'react';

export type StatusTone = 'good' | 'warn' | 'bad' | 'neutral';

export function StatusPill({ tone = 'neutral', children }: { tone?: StatusTone; children: ReactNode }) {
  return <span className={tone === 'neutral' ? 'status-pill' : `status-pill is-${tone}`}>{children}</span>;
}
