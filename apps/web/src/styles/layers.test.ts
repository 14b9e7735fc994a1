// One layer scale for the whole page (tokens.css): every z-index is a token of the scale, or a
// small local order inside an element's own stacking context, so no strip added later can end up
// above a popup of the top bar because of a number picked on its own or its place in the document.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { declared, faultsInStyleSheets, styleRules } from './testdata/style-sheets.ts';

/** The layer tokens of the root, by name without the "--z-" prefix. */
function layerTokens(): Record<string, number> {
  const tokens: Record<string, number> = {};
  for (const rule of styleRules(readFileSync(join(__dirname, 'tokens.css'), 'utf8'))) {
    if (rule.selector !== ':root' || rule.within.length > 0) continue;
    for (const match of rule.body.matchAll(/--z-([\w-]+)\s*:\s*(-?\d+)\s*(?:;|$)/g)) tokens[match[1]!] = Number(match[2]);
  }
  return tokens;
}

/**
 * Why a z-index value stands outside the scale, or null: a number of its own beyond -1..1, a token
 * that is not a layer, or a value anchored on no layer.
 */
function layerFault(value: string, layers: Record<string, number>): string | null {
  if (/^(auto|inherit|initial|unset)$/.test(value)) return null;
  const tokens = [...value.matchAll(/var\(--z-([\w-]+)\)/g)].map((m) => m[1]!);
  const unknown = tokens.filter((name) => !(name in layers));
  if (unknown.length > 0) return `uses --z-${unknown.join(', --z-')}, not a layer of the scale`;
  // Anchored on a layer: an order inside that layer's band may be added to it.
  if (tokens.length > 0) return null;
  if (/var\(/.test(value)) return 'takes its layer from outside the scale';
  const own = Number(value);
  return Number.isInteger(own) && Math.abs(own) <= 1 ? null : `sets a layer of its own (${value})`;
}

describe('the layer scale', () => {
  const layers = layerTokens();

  it('puts a popup of the top bar above every bar and strip, and under the notices', () => {
    for (const bar of ['sticky', 'rail', 'floating']) expect([bar, layers.popover! > layers[bar]!]).toEqual([bar, true]);
    expect(layers.popover).toBeLessThan(layers.toast!);
  });

  it('tells a layer of the scale from a number of its own', () => {
    const cases: Array<[string, string | null]> = [
      ['var(--z-popover)', null],
      ['calc(var(--z-sticky) - 1)', null],
      ['calc(var(--z-skip) + 1)', null],
      ['calc(var(--z-modal) + 2 * var(--depth, 0))', null],
      ['1', null],
      ['-1', null],
      ['auto', null],
      ['1000', 'sets a layer of its own (1000)'],
      ['2', 'sets a layer of its own (2)'],
      ['var(--z-menu)', 'uses --z-menu, not a layer of the scale'],
      ['calc(var(--modal-depth) + 1)', 'takes its layer from outside the scale'],
    ];
    for (const [value, fault] of cases) expect([value, layerFault(value, layers)]).toEqual([value, fault]);
  });

  it('holds in every style sheet of the page', () => {
    const faults = faultsInStyleSheets(
      (_selector, body) =>
        declared(body, 'z-index')
          .map((value) => layerFault(value, layers))
          .find((fault) => fault !== null) ?? null,
      { desktop: true },
    );
    expect(faults).toEqual([]);
  });
});
