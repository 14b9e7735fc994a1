// The pending strip: orders and payments still being sent, and those that failed, each with its
// two ways out (send again with the same command ids, or give it up). Nothing without items.

import { Button } from '../../../components/Button.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { userMessage } from '../../../lib/messages.ts';
import type { BackgroundOp } from '../hooks/useOrderCommands.ts';

export interface BackgroundOpsBarProps {
  ops: readonly BackgroundOp[];
  onRetry(id: string): void;
  onDiscard(id: string): void;
}

export function sendingLine(count: number): string {
  return `بنبعت ${count} ${count === 1 ? 'عملية' : 'عمليات'} للسيرفر… تقدر تكمّل شغلك.`;
}

export function BackgroundOpsBar({ ops, onRetry, onDiscard }: BackgroundOpsBarProps) {
  if (ops.length === 0) return null;
  const sending = ops.filter((op) => op.status === 'sending').length;
  return (
    <div className="pos-banner stack background-ops">
      {sending > 0 ? (
        <p className="background-ops__sending" role="status">
          <span className="spinner" aria-hidden="true" />
          {sendingLine(sending)}
        </p>
      ) : null}
      {ops
        .filter((op) => op.status === 'failed')
        .map((op) => (
          <Notice key={op.id} tone="error">
            <p>
              <strong>{op.label}:</strong> ماتسجّلش. {userMessage(op.error)}
            </p>
            <div className="row">
              <Button variant="primary" onClick={() => onRetry(op.id)}>
                جرّب تاني
              </Button>
              <Button onClick={() => onDiscard(op.id)}>{op.kind === 'order' ? 'رجّعه للسلة' : 'الغي التحصيل'}</Button>
            </div>
          </Notice>
        ))}
    </div>
  );
}
