import { expect, it, vi } from 'vitest';
import { NoticeHub } from './notice-hub';

it('shows a text once, counts ids from 1 and keeps the same list until a change', () => {
  const hub = new NoticeHub();
  const listener = vi.fn();
  hub.subscribe(listener);
  const empty = hub.snapshot();
  expect(hub.snapshot()).toBe(empty);
  hub.push('closing refused');
  hub.push('closing refused', 'info');
  hub.push('3 receipts', 'info');
  expect(hub.snapshot()).toEqual([
    { id: 1, text: 'closing refused', tone: 'warning' },
    { id: 2, text: '3 receipts', tone: 'info' },
  ]);
  expect(listener).toHaveBeenCalledTimes(2);
  hub.dismiss(1);
  hub.dismiss(99);
  expect(listener).toHaveBeenCalledTimes(4);
  hub.push('closing refused');
  expect(hub.snapshot().map((notice) => notice.id)).toEqual([2, 3]);
});
