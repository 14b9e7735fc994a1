export const SPLASH_MAX_HOLD_MS = 30000;
/** The 0.2 s fade plus a margin; removal never waits for the transition's end event. */
const REMOVAL_DELAY_MS = 250;

export interface BootSplash {
  /** Fades the splash out and removes it; idempotent. */
  release(): void;
}

/** Takes control of the static start splash of index.html and removes it after the longest hold. */
export function bootSplash(doc: Document = document, maxHoldMs = SPLASH_MAX_HOLD_MS): BootSplash {
  const element = doc.getElementById('boot-splash');
  let released = element === null;
  let limit: ReturnType<typeof setTimeout> | undefined;

  const release = () => {
    if (released || !element) return;
    released = true;
    clearTimeout(limit);
    element.dataset.state = 'done';
    setTimeout(() => element.remove(), REMOVAL_DELAY_MS);
  };

  if (!released) {
    limit = setTimeout(() => {
      console.warn('[shell] the start splash was not released; removed after the time limit');
      release();
    }, maxHoldMs);
  }
  return { release };
}
