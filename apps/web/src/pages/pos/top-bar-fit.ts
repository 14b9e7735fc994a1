// How the top bar gives way when its entries do not fit: one fixed order of steps, each applied on
// top of the ones before it. Words go first, then the branch's name, then the least needed entries
// move into the overflow menu, and last the brand. The sync pill (with its state word) and the
// device menu button never give way, so the last level is the smallest bar there is.
//
// The level is chosen from measured widths: the bar is laid out once per level in a hidden copy
// whose width does not depend on the level shown, so the choice cannot feed back into what it
// measured (no oscillation, no layout loop).

/** Classes the bar carries; each hides a kind of text (pos-compact.css). */
export type FitFlag = 'fit-labels' | 'fit-pre' | 'fit-state' | 'fit-branch' | 'fit-brand';

/** Entries that may leave the bar for the overflow menu. */
export type MovableEntry = 'owner' | 'guest' | 'avail' | 'print' | 'shift' | 'lock';

export type FitStep = { hide: FitFlag } | { move: readonly MovableEntry[] };

export const FIT_STEPS: readonly FitStep[] = [
  { hide: 'fit-labels' }, // the availability, guest and device menu entries keep their icons
  { hide: 'fit-pre' }, // the leading words: «طباعة تلقائية», «وردية», «في الانتظار»
  { hide: 'fit-state' }, // the print toggle's state word (its badge tells on from off)
  { hide: 'fit-branch' }, // the divider and the branch's name
  { move: ['owner'] },
  { move: ['guest', 'avail'] },
  { move: ['print'] },
  { hide: 'fit-brand' },
  { move: ['shift', 'lock'] },
];

/** Levels run from 0 (nothing gives way) to FIT_LEVELS - 1 (every step applied). */
export const FIT_LEVELS = FIT_STEPS.length + 1;

export interface FitLevel {
  flags: FitFlag[];
  moved: ReadonlySet<MovableEntry>;
}

export function fitLevel(level: number): FitLevel {
  const flags: FitFlag[] = [];
  const moved = new Set<MovableEntry>();
  for (const step of FIT_STEPS.slice(0, Math.max(0, level))) {
    if ('hide' in step) flags.push(step.hide);
    else for (const entry of step.move) moved.add(entry);
  }
  return { flags, moved };
}

/**
 * The first level whose bar fits: `needed[i]` is the width the bar takes at level i, `available`
 * the width it has. When nothing fits, the last level (the smallest bar). Half a pixel of slack
 * absorbs sub-pixel rounding between the copy and the bar.
 */
export function chooseFitLevel(needed: readonly number[], available: number): number {
  const index = needed.findIndex((width) => width <= available + 0.5);
  return index === -1 ? Math.max(0, needed.length - 1) : index;
}
