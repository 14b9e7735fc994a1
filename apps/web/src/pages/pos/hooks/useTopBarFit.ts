// Chooses the top bar's fit level (top-bar-fit.ts) from what the engine lays out. The bar holds a
// hidden copy of itself at every level; a ResizeObserver on the bar (the room it has) and on each
// copy (the room each level takes: text, counts, fonts) decides again whenever either changes.
//
// Invariants:
// - Neither the bar's width nor a copy's width depends on the level shown (the bar's width comes
//   from the page's grid, the copies render every level whatever is chosen), so applying the
//   decision never changes what was observed: no feedback, no oscillation.
// - The observer's callback only records the decision; React commits it after the callback. A
//   render forced inside the callback (flushSync) also flushed whatever else was pending, which
//   could resize the copies while the engine was still delivering, and it reported "ResizeObserver
//   loop limit exceeded".
// - `data-fit-width` on the bar names the width the level shown was chosen for; it is written
//   once that level is on screen, so a test waiting for it never sees a stale level.
import { useLayoutEffect, useRef, useState } from 'react';
import { chooseFitLevel } from '../top-bar-fit.ts';

export interface TopBarFit {
  barRef: React.RefObject<HTMLElement | null>;
  measureRef: React.RefObject<HTMLDivElement | null>;
  level: number;
}

export function useTopBarFit(): TopBarFit {
  const barRef = useRef<HTMLElement | null>(null);
  const measureRef = useRef<HTMLDivElement | null>(null);
  const [decision, setDecision] = useState({ level: 0, width: -1 });

  useLayoutEffect(() => {
    const bar = barRef.current;
    const measure = measureRef.current;
    if (!bar || !measure || typeof ResizeObserver === 'undefined') return undefined;
    const copies = () => Array.from(measure.children) as HTMLElement[];
    const decide = () => {
      const needed = copies().map((copy) => copy.getBoundingClientRect().width);
      const width = bar.clientWidth;
      const level = chooseFitLevel(needed, width);
      setDecision((d) => (d.level === level && d.width === width ? d : { level, width }));
    };
    decide();
    const observer = new ResizeObserver(decide);
    observer.observe(bar);
    for (const copy of copies()) observer.observe(copy);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (barRef.current) barRef.current.dataset.fitWidth = String(decision.width);
  }, [decision]);

  return { barRef, measureRef, level: decision.level };
}
