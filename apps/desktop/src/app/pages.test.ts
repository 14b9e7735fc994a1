import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { MARK } from '@morvat/web/brand/mark';
import { COPY } from '../copy/copy';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const parse = (name: string) => new DOMParser().parseFromString(readFileSync(join(root, name), 'utf8'), 'text/html');

describe('the pages', () => {
  it.each(['index.html', 'print.html'])('%s is Arabic, right to left, with module scripts only and no inline code', (name) => {
    const page = parse(name);
    expect([page.documentElement.lang, page.documentElement.dir]).toEqual(['ar-EG', 'rtl']);
    const scripts = [...page.querySelectorAll('script')];
    expect(scripts.length).toBeGreaterThan(0);
    for (const script of scripts) {
      expect(script.type).toBe('module');
      expect(script.getAttribute('src')).toMatch(/^\/src\//);
      expect(script.textContent).toBe('');
    }
  });

  it('index.html carries the root, then the splash with the brand mark and the Arabic loading label', () => {
    const page = parse('index.html');
    expect(page.title).toBe('Morvat');
    const [rootElement, splash] = [...page.body.children];
    expect(rootElement?.id).toBe('root');
    expect(rootElement?.childElementCount).toBe(0);
    expect([splash?.id, splash?.className, splash?.getAttribute('role'), splash?.getAttribute('aria-live')]).toEqual(['boot-splash', 'boot-splash', 'status', 'polite']);
    const mark = splash!.querySelector('.boot-loading__mark');
    expect(mark?.getAttribute('aria-hidden')).toBe('true');
    const svg = mark!.querySelector('svg')!;
    expect([svg.getAttribute('viewBox'), svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['0 0 128 128', '72', '72']);
    expect(svg.querySelector('[data-role="body"]')?.getAttribute('d')).toBe(MARK.body);
    expect(svg.querySelector('[data-role="pixel-a"]')?.getAttribute('x')).toBe(String(MARK.pixelA.x));
    expect(svg.querySelector('[data-role="pixel-b"]')?.getAttribute('y')).toBe(String(MARK.pixelB.y));
    expect(splash!.querySelector('.boot-splash__label')?.textContent).toBe(COPY.ar.loading);
  });
});
