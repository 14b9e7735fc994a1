// The workspace's root (.pos) says what the screen shows through classes (has-receipt-bar,
// has-undo-bar, mobile-order, ...) that flip during a sale. A rule hanging on one of them must
// not make the engine restyle the whole page when it flips (15-20 ms each time over a menu of 300
// tiles), so two forms are kept out of the style sheets:
// - a custom property set on the root itself: every element of the page inherits it;
// - a rule whose rightmost part is the universal selector: the engine then checks every element
//   under the root again.
// A menu tile changes at every tap, and the engine plays a colour or shadow transition on the
// page's own thread (a frame of the whole page every 16 ms while it lasts): the tiles' rules
// transition nothing but transform and opacity.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const STYLES = join(__dirname);

/** Every style rule of a sheet as [selector, body], media rules opened; comments dropped. */
function styleRules(css: string): Array<[string, string]> {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Array<[string, string]> = [];
  // Innermost blocks: a media rule's own text holds braces, its rules do not.
  for (const match of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const selector = match[1]!.trim();
    if (!selector.startsWith('@')) rules.push([selector, match[2]!]);
  }
  return rules;
}

/** A selector list split at its top-level commas (not those inside :is() or :not()). */
function selectorsOf(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) {
      out.push(list.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(list.slice(start).trim());
  return out;
}

/** "file: selector fault" for every selector of every style sheet of the web app that `check` faults. */
function faultsInStyleSheets(check: (selector: string, body: string) => string | null): string[] {
  const faults: string[] = [];
  for (const file of readdirSync(STYLES).filter((f) => f.endsWith('.css'))) {
    for (const [list, body] of styleRules(readFileSync(join(STYLES, file), 'utf8'))) {
      for (const selector of selectorsOf(list)) {
        const fault = check(selector, body);
        if (fault) faults.push(`${file}: ${selector} ${fault}`);
      }
    }
  }
  return faults;
}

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

/** The properties a rule's declarations transition ("all" for the shorthand's default). */
function transitioned(body: string): string[] {
  const names: string[] = [];
  for (const match of body.matchAll(/(?:^|;)\s*transition(-property)?\s*:([^;]*)/g)) {
    for (const item of selectorsOf(match[2]!.trim())) {
      const first = item.split(/\s+/)[0] ?? '';
      // In the shorthand an item may start with its duration; the property then defaults to all.
      names.push(match[1] || !/^[\d.]|^var\(/.test(first) ? first : 'all');
    }
  }
  return names.filter((name) => name !== 'none');
}

/** What a rule of the menu's tiles transitions beyond transform and opacity, or null. */
function tileTransitionFault(selector: string, body: string): string | null {
  const compounds = selector.split(/\s*[\s>+~]\s*/).filter(Boolean);
  if (!/\.(product|product-main|size)(?![\w-])/.test(compounds[compounds.length - 1] ?? '')) return null;
  const costly = transitioned(body).filter((name) => name !== 'transform' && name !== 'opacity');
  return costly.length > 0 ? `transitions ${costly.join(', ')}` : null;
}

describe('transitions of the menu tiles', () => {
  it('allows transform and opacity alone', () => {
    const cases: Array<[string, string, string | null]> = [
      ['.pos .product', 'transition: transform var(--dur-instant) var(--ease-standard);', null],
      ['.pos .product', 'color: red; transition: border-color 0.1s, box-shadow 0.1s, transform 80ms', 'transitions border-color, box-shadow'],
      ['.pos .size', 'transition: background-color var(--dur-fast) var(--ease-standard)', 'transitions background-color'],
      ['.pos .product-main', 'transition: var(--dur-fast) ease', 'transitions all'],
      ['.pos .product-main', 'transition-property: opacity, color', 'transitions color'],
      ['.pos .size:active', 'transition: none', null],
      ['.pos .product .picture', 'transition: filter 1s', null],
      ['.pos .product-sub', 'transition: color 1s', null],
    ];
    for (const [selector, body, fault] of cases) expect([selector, tileTransitionFault(selector, body)]).toEqual([selector, fault]);
  });

  it('holds in every style sheet of the web app', () => {
    expect(faultsInStyleSheets(tileTransitionFault)).toEqual([]);
  });
});
