import { describe, expect, it } from 'vitest';
import { applyPaper } from './paper';

describe('applyPaper', () => {
  it.each([
    ['58', '48mm'],
    ['80', '72mm'],
  ] as const)('paper %s sets the attribute and a %s slip', (paper, width) => {
    const root = document.createElement('html');
    applyPaper(root, paper);
    expect(root.getAttribute('data-paper')).toBe(paper);
    expect(root.style.getPropertyValue('--slip-width')).toBe(width);
  });
});
