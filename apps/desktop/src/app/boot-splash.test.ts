import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_MAX_HOLD_MS, bootSplash } from './boot-splash';

describe('bootSplash', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="root"></div><div id="boot-splash" class="boot-splash"></div>';
  });
  afterEach(() => vi.useRealTimers());

  const splash = () => document.getElementById('boot-splash');

  it('fades out on release and is removed 250 ms later; a second release does nothing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const controller = bootSplash();
    controller.release();
    expect(splash()?.dataset.state).toBe('done');
    vi.advanceTimersByTime(249);
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(splash()).toBeNull();
    controller.release();
    vi.advanceTimersByTime(SPLASH_MAX_HOLD_MS);
    expect(warn).not.toHaveBeenCalled();
  });

  it('releases itself with a warning after the longest hold', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    bootSplash();
    vi.advanceTimersByTime(SPLASH_MAX_HOLD_MS - 1);
    expect(splash()?.dataset.state).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(warn).toHaveBeenCalledWith('[shell] the start splash was not released; removed after the time limit');
    expect(splash()?.dataset.state).toBe('done');
  });

  it('starts no timer on a page without the splash', () => {
    document.body.innerHTML = '';
    const controller = bootSplash();
    expect(vi.getTimerCount()).toBe(0);
    controller.release();
    expect(vi.getTimerCount()).toBe(0);
  });
});
