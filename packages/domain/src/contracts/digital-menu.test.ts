import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { DigitalMenuSettings, isMenuSlug, menuSlugAlternatives, suggestMenuSlug } from './digital-menu.ts';

describe('menu slugs', () => {
  it.each([
    ['nile-cafe', true],
    ['cafe-admin', true],
    ['admin', false],
    ['admin-cafe', false],
    ['morvat', false],
    ['security-1', false],
    ['supporters', true],
    ['a', false],
    ['nile--cafe', false],
    ['-nile', false],
    ['Nile', false],
    ['x'.repeat(33), false],
  ])('%s is a menu slug: %s', (slug, ok) => {
    expect(isMenuSlug(slug)).toBe(ok);
  });

  it.each([
    ['قهوة النيل', 'qhwa-alnyl'],
    ['Café Crème 2', 'cafe-creme-2'],
    ['  كافيه ٣  ', 'kafyh-3'],
    ['ع', 'cafe'],
    ['Admin', 'cafe'],
    ['شاي', 'shay'],
    ['a very long café name that goes on and on', 'a-very-long-cafe-name-that'],
  ])('suggests %j as %j', (name, slug) => {
    expect(suggestMenuSlug(name)).toBe(slug);
  });

  it('offers numbered alternatives in order', () => {
    expect(menuSlugAlternatives('nile-cafe-7', 40)).toEqual([
      'nile-cafe', 'nile-cafe-2', 'nile-cafe-40', 'nile-cafe-3', 'nile-cafe-41', 'nile-cafe-4', 'nile-cafe-42',
      'nile-cafe-5', 'nile-cafe-43', 'nile-cafe-6', 'nile-cafe-44', 'nile-cafe-7', 'nile-cafe-45', 'nile-cafe-8',
      'nile-cafe-46', 'nile-cafe-9', 'nile-cafe-47', 'nile-cafe-10', 'nile-cafe-48', 'nile-cafe-11', 'nile-cafe-49',
    ]);
    expect(menuSlugAlternatives('admin', 2)).toEqual([]);
  });
});

describe('digital menu settings', () => {
  const settings = (extra: object = {}) => ({
    slug: 'nile-cafe',
    published: true,
    theme: 'warm',
    accent: '#A0522d',
    display_name: ' Nile  Café ',
    description: null,
    logo_url: 'https://cdn.example.com/logo.png',
    cover_url: null,
    hidden_category_ids: [id(3), id(1), id(3)],
    hidden_product_ids: [],
    ...extra,
  });

  it('normalises names and stores hidden ids once each, sorted', () => {
    expect(parsed(DigitalMenuSettings, settings())).toMatchObject({ display_name: 'Nile Café', hidden_category_ids: [id(1), id(3)] });
  });

  it.each([
    ['an http logo', { logo_url: 'http://cdn.example.com/logo.png' }, 'logo_url'],
    ['a logo with credentials', { logo_url: 'https://user:pw@cdn.example.com/logo.png' }, 'logo_url'],
    ['not an address', { cover_url: 'logo.png' }, 'cover_url'],
    ['a name with an isolate', { display_name: 'Nile\u2067' }, 'display_name'],
    ['a short accent', { accent: '#fff' }, 'accent'],
    ['a reserved slug', { slug: 'staff' }, 'slug'],
  ])('refuses %s', (_, extra, path) => {
    expect(refusals(DigitalMenuSettings, settings(extra)).map((r) => r.path)).toEqual([path]);
  });
});
