/**
 * The short vibration when an item is added. Skipped where the device cannot vibrate or the user
 * prefers reduced motion; never fails the tap.
 */
export function tapFeedback(): void {
  try {
    if (typeof navigator.vibrate !== 'function') return;
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    navigator.vibrate(10);
  } catch {
    // Feedback is a nicety: a refusing or missing vibration API changes nothing.
  }
}
