import { describe, expect, it, vi } from 'vitest';
import { quietResizeObserverLoopReports } from './resize-observer-reports.ts';

describe('resize observer loop reports', () => {
  it('notes a loop report once, as information, and leaves every other error alone', () => {
    const note = vi.fn();
    const remove = quietResizeObserverLoopReports(window, note);
    const fire = (message: string) => {
      const event = new ErrorEvent('error', { message, cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    try {
      expect(fire('ResizeObserver loop limit exceeded')).toBe(true);
      expect(fire('ResizeObserver loop completed with undelivered notifications.')).toBe(true);
      expect(fire('TypeError: x is undefined')).toBe(false);
      expect(note).toHaveBeenCalledTimes(1);
    } finally {
      remove();
    }
  });
});
