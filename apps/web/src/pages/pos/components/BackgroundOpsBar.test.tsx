import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../api/client.ts';
import type { BackgroundOp } from '../hooks/useOrderCommands.ts';
import { BackgroundOpsBar } from './BackgroundOpsBar.tsx';

afterEach(cleanup);

const op = (id: string, kind: BackgroundOp['kind'], status: BackgroundOp['status'], error: unknown = null): BackgroundOp => ({
  id,
  kind,
  status,
  label: kind === 'order' ? 'طلب جديد' : 'تحصيل طلب #4',
  error,
});

describe('BackgroundOpsBar', () => {
  it('draws nothing without items', () => {
    const { container } = render(<BackgroundOpsBar ops={[]} onRetry={vi.fn()} onDiscard={vi.fn()} />);
    expect(container.innerHTML).toBe('');
  });

  it.each([
    [[op('a', 'order', 'sending')], 'بنبعت 1 عملية للسيرفر… تقدر تكمّل شغلك.'],
    [[op('a', 'order', 'sending'), op('b', 'settle', 'sending')], 'بنبعت 2 عمليات للسيرفر… تقدر تكمّل شغلك.'],
  ])('counts what is sending', (ops, line) => {
    render(<BackgroundOpsBar ops={ops} onRetry={vi.fn()} onDiscard={vi.fn()} />);
    expect(document.querySelector('.background-ops__sending')?.textContent).toBe(line);
  });

  it('offers retry and the give-up of its kind for each failed item, with the error in words', () => {
    const onRetry = vi.fn();
    const onDiscard = vi.fn();
    render(
      <BackgroundOpsBar
        ops={[op('o', 'order', 'failed', new ApiError(0, 'NETWORK', 'x')), op('s', 'settle', 'failed', new ApiError(409, 'INVALID_ORDER_STATE', 'x', undefined, 'c'))]}
        onRetry={onRetry}
        onDiscard={onDiscard}
      />,
    );
    const [order, settle] = screen.getAllByRole('alert');
    expect(order!.textContent).toContain('طلب جديد: ماتسجّلش. مفيش اتصال بالسيرفر.');
    expect(settle!.textContent).toContain('تحصيل طلب #4: ماتسجّلش. حالة الطلب الحالية متسمحش بده.');
    expect(document.querySelector('.background-ops__sending')).toBeNull();
    fireEvent.click(screen.getByText('رجّعه للسلة'));
    fireEvent.click(screen.getByText('الغي التحصيل'));
    fireEvent.click(screen.getAllByText('جرّب تاني')[1]!);
    expect(onDiscard.mock.calls).toEqual([['o'], ['s']]);
    expect(onRetry.mock.calls).toEqual([['s']]);
  });
});
