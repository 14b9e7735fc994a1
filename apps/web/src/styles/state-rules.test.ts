// The workspace's root (.pos) says what the screen shows through classes (has-receipt-bar,
// has-undo-bar, mobile-order, ...) that flip during a sale. A rule hanging on one of them must
// not make the engine restyle the whole page when it flips (15-20 ms each time over a menu of 300
// tiles), so two forms are kept out of the style sheets:
// - a custom property set on the root itself: every element of the page inherits it;
// - a rule whose rightmost part is the universal selector: the engine then checks every element
//   under the root again.
// A menu tile changes at every tap, and the engine plays a colour or shadow transition on the
// page's own thread (a frame every 16 ms while it lasts): of the tiles' colours only the tile's
// border fades, in --dur-fast; the press scales in --dur-instant; with less motion asked for,
// nothing transitions.
import { describe, expect, it } from 'vitest';
import { declared, faultsInStyleSheets, splitTopLevel } from './testdata/style-sheets.ts';

/** Why a selector with the declarations of `body` restyles the whole page when a root class flips, or null. */
function stateRuleFault(selector: string, body: string): string | null {
  const compounds = selector.split(/\s*[\s>+~]\s*/).filter(Boolean);
  const root = compounds[0] ?? '';
  // The root with a state of its own: ".pos" followed by a class or a :not().
  if (!/^\.pos(?=[.:])/.test(root)) return null;
  if (compounds.length === 1 && /(^|[;{\s])--[\w-]+\s*:/.test(body)) return 'sets a custom property on the root';
  if (compounds.length > 1 && compounds[compounds.length - 1] === '*') return 'ends in the universal selector';
  return null;
}

describe('rules on the workspace root state', () => {
  it('tells the two costly forms from the cheap ones', () => {
    const cases: Array<[string, string, string | null]> = [
      ['.pos.has-receipt-bar', '--receipt-slot: 8px;', 'sets a custom property on the root'],
      ['.pos.has-toast:not(.has-dialog)', ' --x: 1px', 'sets a custom property on the root'],
      ['.pos.has-receipt-bar > .pos-toast > *', 'display: block;', 'ends in the universal selector'],
      ['.pos', '--rail-width: 76px;', null],
      ['.pos .pos-toast > *', 'display: block;', null],
      ['.pos.has-receipt-bar :is(.receipt-bar, .undo-bar)', '--receipt-slot: 8px;', null],
      ['.pos.has-receipt-bar > .pos-toast > .pos-toast__text', 'display: block;', null],
      ['.pos.mobile-order', 'display: block;', null],
    ];
    for (const [selector, body, fault] of cases) expect([selector, stateRuleFault(selector, body)]).toEqual([selector, fault]);
  });

  it('holds in every style sheet of the web app', () => {
    expect(faultsInStyleSheets(stateRuleFault)).toEqual([]);
  });
});

/** Each transitioned property of a rule's declarations with its duration ("all" for the shorthand's default). */
function transitions(body: string): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  for (const [property, value] of [
    ...declared(body, 'transition').map((v) => ['transition', v] as const),
    ...declared(body, 'transition-property').map((v) => ['transition-property', v] as const),
  ]) {
    for (const item of splitTopLevel(value)) {
      const words = item.split(/\s+(?![^(]*\))/);
      const first = words[0] ?? '';
      if (first === 'none') continue;
      // In the shorthand an item may start with its duration; the property then defaults to all.
      const named = property === 'transition-property' || !/^[\d.]|^var\(/.test(first);
      out.push([named ? first : 'all', property === 'transition-property' ? '' : (words[named ? 1 : 0] ?? '')]);
    }
  }
  return out;
}

/** The durations a tile may transition each property in; anything else is a fault. */
const TILE_MOTION: Record<string, { tile: string[]; parts: string[] }> = {
  'border-color': { tile: ['var(--dur-fast)'], parts: [] },
  transform: { tile: ['var(--dur-instant)'], parts: ['var(--dur-instant)'] },
};

/** What a rule of the menu's tiles (a tile, its main button, a size) transitions against the tile rule, or null. */
function tileTransitionFault(selector: string, body: string, within: string[]): string | null {
  const compounds = selector.split(/\s*[\s>+~]\s*/).filter(Boolean);
  const last = compounds[compounds.length - 1] ?? '';
  const kind = /\.product(?![\w-])/.test(last) ? 'tile' : /\.(product-main|size)(?![\w-])/.test(last) ? 'parts' : null;
  if (!kind) return null;
  const moving = transitions(body);
  if (within.some((at) => /prefers-reduced-motion:\s*reduce/.test(at)) && moving.length > 0) return 'transitions with less motion asked for';
  const faults = moving
    .filter(([property, duration]) => !(TILE_MOTION[property]?.[kind] ?? []).some((d) => d === duration || duration === ''))
    .map(([property, duration]) => `${property} ${duration}`.trim());
  return faults.length > 0 ? `transitions ${faults.join(', ')}` : null;
}

describe('transitions of the menu tiles', () => {
  it('lets the border fade and the press scale, and nothing else', () => {
    const fast = 'var(--dur-fast) var(--ease-standard)';
    const instant = 'var(--dur-instant) var(--ease-standard)';
    const motion: string[] = [];
    const less = ['@media (prefers-reduced-motion: reduce)'];
    const cases: Array<[string, string, string[], string | null]> = [
      ['.pos .product', `transition: border-color ${fast}, transform ${instant};`, motion, null],
      ['.pos .product', `transition: border-color ${fast}, box-shadow ${fast}, transform ${instant}`, motion, 'transitions box-shadow var(--dur-fast)'],
      ['.pos .product', `transition: border-color var(--dur-base), transform ${instant}`, motion, 'transitions border-color var(--dur-base)'],
      ['.pos .product', 'transition: transform var(--dur-fast)', motion, 'transitions transform var(--dur-fast)'],
      ['.pos .size', `transition: border-color ${fast}`, motion, 'transitions border-color var(--dur-fast)'],
      ['.pos .size', `transition: background-color ${fast}`, motion, 'transitions background-color var(--dur-fast)'],
      ['.pos .size', `transition: transform ${instant}`, motion, null],
      ['.pos .product-main', 'transition: var(--dur-fast) ease', motion, 'transitions all var(--dur-fast)'],
      ['.pos .product-main', 'transition-property: transform, color', motion, 'transitions color'],
      ['.pos .product', `transition: border-color ${fast}`, less, 'transitions with less motion asked for'],
      ['.pos .product, .pos .size', 'animation: none; transition: none', less, null],
      ['.pos .size:active', 'transition: none', motion, null],
      ['.pos .product .picture', 'transition: filter 1s', motion, null],
      ['.pos .product-sub', 'transition: color 1s', motion, null],
    ];
    for (const [selector, body, within, fault] of cases) {
      expect([selector, tileTransitionFault(selector, body, within)]).toEqual([selector, fault]);
    }
  });

  it('holds in every style sheet of the web app', () => {
    expect(faultsInStyleSheets(tileTransitionFault)).toEqual([]);
  });

  it('fades the tile\'s border and scales its press, and stills both with less motion asked for', () => {
    const tile: string[] = [];
    const stilled: string[] = [];
    faultsInStyleSheets((selector, body, within) => {
      if (selector !== '.pos .product') return null;
      const less = within.some((at) => /prefers-reduced-motion:\s*reduce/.test(at));
      for (const value of declared(body, 'transition')) (less ? stilled : tile).push(value);
      return null;
    });
    expect(tile.map((v) => splitTopLevel(v).map((item) => item.split(/\s+(?![^(]*\))/).slice(0, 2).join(' ')))).toEqual([
      ['border-color var(--dur-fast)', 'transform var(--dur-instant)'],
    ]);
    expect(stilled).toEqual(['none']);
  });
});
