/**
 * Tells once when an element comes near the viewport, through one IntersectionObserver shared
 * by every watcher. The engine loads an image of the app's own scheme as soon as its element
 * exists, whatever its loading attribute says (lazy loading applies to http and https only): a
 * menu of 300 photos was requested, served and decoded in full at every start while a screen
 * shows twenty of them. Where the browser has no IntersectionObserver, every element counts as
 * near at once.
 */

/** One viewport above and below the visible part: a photo is there before it scrolls in. */
const MARGIN = '100% 0px';

type Near = () => void;

let observer: IntersectionObserver | null = null;
const waiting = new Map<Element, Near>();

function sharedObserver(): IntersectionObserver {
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const near = waiting.get(entry.target);
        unwatch(entry.target);
        near?.();
      }
    },
    { rootMargin: MARGIN },
  );
  return observer;
}

function unwatch(element: Element): void {
  if (!waiting.delete(element)) return;
  observer?.unobserve(element);
}

/**
 * Calls `onNear` once, when `element` is within a viewport of the visible part of the page;
 * returns the function that stops watching (called on unmount, it makes `onNear` never run).
 */
export function whenNearViewport(element: Element, onNear: Near): () => void {
  if (typeof IntersectionObserver === 'undefined') {
    onNear();
    return () => undefined;
  }
  waiting.set(element, onNear);
  sharedObserver().observe(element);
  return () => unwatch(element);
}
