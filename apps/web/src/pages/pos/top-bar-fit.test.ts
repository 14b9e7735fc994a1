import { describe, expect, it } from 'vitest';
import { chooseFitLevel, FIT_LEVELS, fitLevel } from './top-bar-fit.ts';

describe('top bar fit', () => {
  it.each([
    ['everything fits', [900, 800, 700], 1000, 0],
    ['exactly fits, sub-pixel rounding aside', [900.4, 800], 900, 0],
    ['the first level that fits', [900, 800, 700], 750, 2],
    ['nothing fits: the smallest bar', [900, 800, 700], 300, 2],
  ])('%s', (_, needed, available, level) => {
    expect(chooseFitLevel(needed, available)).toBe(level);
  });

  it('gives way words first, then the branch, then entries into the menu; the brand near the end', () => {
    expect(fitLevel(0)).toEqual({ flags: [], moved: new Set() });
    expect(fitLevel(4).flags).toEqual(['fit-labels', 'fit-pre', 'fit-state', 'fit-branch']);
    expect(fitLevel(4).moved.size).toBe(0);
    expect([...fitLevel(7).moved]).toEqual(['owner', 'guest', 'avail', 'print']);
    const last = fitLevel(FIT_LEVELS - 1);
    expect(last.flags).toContain('fit-brand');
    // The sync pill and the device menu never leave the bar; everything else may.
    expect([...last.moved].sort()).toEqual(['avail', 'guest', 'lock', 'owner', 'print', 'shift']);
  });
});
