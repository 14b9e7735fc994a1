import { afterEach, describe, expect, it } from 'vitest';
import { cssAsXmlText, rewriteSelector, slipCss } from './slip-css';

const ROOTS = { root: '.morvat-html', body: '.morvat-body' };

afterEach(() => {
  document.head.replaceChildren();
});

describe('rewriteSelector', () => {
  it.each([
    ['html[data-paper="58"] body', '.morvat-html[data-paper="58"] .morvat-body'],
    [':root', '.morvat-html'],
    ['html,body', '.morvat-html,.morvat-body'],
    ['body>.receipt-print', '.morvat-body>.receipt-print'],
    ['body.has-receipt-print > :not(.receipt-print)', '.morvat-body.has-receipt-print > :not(.receipt-print)'],
    [':is(html) ~ body:hover', ':is(.morvat-html) ~ .morvat-body:hover'],
    ['.x-html tbody td', '.x-html tbody td'],
    ['.html .bodycopy', '.html .bodycopy'],
  ])('%s becomes %s', (selector, rewritten) => {
    expect(rewriteSelector(selector, ROOTS)).toBe(rewritten);
  });
});

describe('slipCss', () => {
  it('keeps style rules and those of media rules that apply to print, without their wrapper', () => {
    const style = document.createElement('style');
    style.textContent = `
      body { margin: 0; }
      @font-face { font-family: X; src: url(x.woff2); }
      @media screen { .screen-only { color: red; } }
      @media print, screen { html[data-paper="58"] .a { font-size: 9pt; } }
      @media all { .b { color: blue; } }
      @media print and (min-width: 1px) { .c { color: green; } }
    `;
    document.head.append(style);
    const css = slipCss(document, ROOTS);
    expect(css.split('\n')).toEqual([
      '.morvat-body{margin: 0;}',
      '.morvat-html[data-paper="58"] .a{font-size: 9pt;}',
      '.b{color: blue;}',
      '.c{color: green;}',
    ]);
  });
});

describe('cssAsXmlText', () => {
  it('escapes the three characters XML character data may not hold raw', () => {
    expect(cssAsXmlText('a > b::after{content:"<&>"}')).toBe('a &gt; b::after{content:"&lt;&amp;&gt;"}');
  });
});
