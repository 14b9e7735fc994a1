import type { ReactNode } from 'react';

export interface EmptyStateProps {
  icon?: ReactNode;
  title: string;
  body?: ReactNode;
  action?: ReactNode;
  boxed?: boolean;
}

export function EmptyState({ icon, title, body, action, boxed }: EmptyStateProps) {
  return (
    <div className={boxed ? 'empty boxed' : 'empty'}>
      {icon}
      <strong>{title}</strong>
      {body !== undefined && <p>{body}</p>}
      {action}
    </div>
  );
}
