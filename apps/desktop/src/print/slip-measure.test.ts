import { afterEach, describe, expect, it } from 'vitest';
import { layOutPrintRulesOnScreen, slipCopyHeightMm } from './slip-measure';

afterEach(() => {
  document.head.replaceChildren();
  document.body.replaceChildren();
});

describe('layOutPrintRulesOnScreen', () => {
  it('adds screen to the media rules for print alone, nested ones included, once', () => {
    const style = document.createElement('style');
    style.textContent = '@media print { .a { color: red } @media print { .b { color: red } } } @media screen { .c { color: red } } @media print, screen { .d { color: red } }';
    document.head.append(style);
    layOutPrintRulesOnScreen(document);
    layOutPrintRulesOnScreen(document);
    const rules = Array.from(style.sheet!.cssRules) as CSSMediaRule[];
    expect(rules.map((rule) => rule.media.mediaText)).toEqual(['print, screen', 'screen', 'print, screen']);
  });
});

describe('slipCopyHeightMm', () => {
  function copies(...heights: number[]) {
    const slip = document.createElement('div');
    slip.className = 'receipt-print';
    for (const height of heights) {
      const copy = document.createElement('section');
      copy.className = 'receipt-copy';
      copy.getBoundingClientRect = () => ({ height }) as DOMRect;
      slip.append(copy);
    }
    document.body.append(slip);
  }

  it.each([
    [[378], 100],
    [[380], 100.5],
    [[200, 380, 300], 100.5],
  ])('copies %j px tall measure %s mm', (heights, mm) => {
    copies(...heights);
    expect(slipCopyHeightMm(document)).toBe(mm);
  });

  it.each([[[]], [[0, 0]], [[Number.NaN]]])('copies %j have no height', (heights) => {
    copies(...heights);
    expect(slipCopyHeightMm(document)).toBeNull();
  });
});
