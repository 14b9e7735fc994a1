// Chooses the top bar's fit level (top-bar-fit.ts) from what the engine lays out. The bar holds a
// hidden copy of itself at every level; a ResizeObserver on the bar (the room it has) and on each
// copy (the room each level takes: text, counts, fonts) decides again whenever either changes.
//
// Invariant: neither the bar's width nor a copy's width depends on the level shown (the bar's width
// comes from the page's grid, the copies render every level whatever is chosen), so applying the
// decision never changes what was observed: no feedback, no "ResizeObserver loop" report.
import { useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { chooseFitLevel } from '../top-bar-fit.ts';

export interface TopBarFit {
  barRef: React.RefObject<HTMLElement | null>;
  measureRef: React.RefObject<HTMLDivElement | null>;
  level: number;
}

export function useTopBarFit(): TopBarFit {
  const barRef = useRef<HTMLElement | null>(null);
  const measureRef = useRef<HTMLDivElement | null>(null);
  const [level, setLevel] = useState(0);

  useLayoutEffect(() => {
    const bar = barRef.current;
    const measure = measureRef.current;
    if (!bar || !measure || typeof ResizeObserver === 'undefined') return undefined;
    const copies = () => Array.from(measure.children) as HTMLElement[];
    const decide = (now: boolean) => {
      const needed = copies().map((copy) => copy.getBoundingClientRect().width);
      const available = bar.clientWidth;
      const next = chooseFitLevel(needed, available);
      // What the choice was made for: a test waits until it matches the bar as it stands.
      bar.dataset.fitWidth = String(available);
      // Committed within the same frame, so the bar is never painted overflowing.
      if (now) flushSync(() => setLevel(next));
      else setLevel(next);
    };
    decide(false);
    const observer = new ResizeObserver(() => decide(true));
    observer.observe(bar);
    for (const copy of copies()) observer.observe(copy);
    return () => observer.disconnect();
  }, []);

  return { barRef, measureRef, level };
}
