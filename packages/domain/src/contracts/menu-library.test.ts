import { describe, expect, it } from 'vitest';
import { MENU_CATEGORIES, MENU_CATEGORY_KEYS } from './menu-categories.ts';
import {
  MENU_LIBRARY_IMAGE_SLUGS,
  findMenuImage,
  menuImagePath,
  menuLibrary,
  normalizeMenuSearch,
  searchMenuLibrary,
} from './menu-library.ts';
import { menuTemplateDescriptions } from './menu-library-descriptions.ts';
import { suggestAmong, suggestMenuImage } from './menu-library-suggestion.ts';

const item = (slug: string) => {
  const found = menuLibrary.find((entry) => entry.slug === slug);
  if (!found) throw new Error(`no item ${slug}`);
  return found;
};

// Items that show another item's photo, as the catalogue of photos was drawn.
const SHARED_PHOTOS: Record<string, string> = {
  'hazelnut-french-coffee': 'french-coffee', 'spiced-turkish-coffee': 'turkish-coffee',
  'coffee-with-milk': 'french-coffee', 'instant-coffee-milk': 'french-coffee',
  'gold-instant-coffee': 'instant-coffee', ristretto: 'espresso', americano: 'instant-coffee',
  'white-mocha': 'latte', 'spanish-latte': 'latte', 'vanilla-latte': 'latte', 'caramel-latte': 'latte',
  'hazelnut-latte': 'latte', 'toffee-latte': 'latte', 'piccolo-latte': 'cortado', 'karak-tea': 'milk-tea',
  'masala-chai': 'milk-tea', 'earl-grey': 'tea-bag', 'english-breakfast-tea': 'tea-bag',
  'dark-hot-chocolate': 'hot-chocolate', 'iced-white-mocha': 'iced-latte', 'iced-spanish-latte': 'iced-latte',
  'iced-vanilla-latte': 'iced-latte', 'iced-hazelnut-latte': 'iced-latte', 'cold-brew': 'iced-americano',
  'hazelnut-frappe': 'coffee-frappe', 'spanish-frappe': 'coffee-frappe', 'toffee-frappe': 'caramel-frappe',
  'salted-caramel-milkshake': 'caramel-milkshake', 'vanilla-matcha': 'iced-matcha-latte',
};

const CATEGORY_SIZES: Record<string, number> = {
  localCoffee: 8, hot: 22, iced: 14, frappe: 11, juice: 22, oriental: 11, dessert: 17, pastry: 12, snack: 16,
  meal: 22, tea: 20, otherHot: 10, traditional: 11, smoothie: 15, shake: 18, mocktail: 12, icedTea: 13,
  packaged: 7, icecream: 12, egyptianBreakfast: 10, breakfast: 12, salad: 11, mains: 15,
};

describe('the library', () => {
  it('holds 321 items in 23 categories with 292 photos', () => {
    expect(menuLibrary).toHaveLength(321);
    expect(MENU_CATEGORIES).toHaveLength(23);
    expect(MENU_LIBRARY_IMAGE_SLUGS).toHaveLength(292);
    for (const category of MENU_CATEGORY_KEYS) {
      expect([category, menuLibrary.filter((e) => e.category === category).length]).toEqual([
        category,
        CATEGORY_SIZES[category],
      ]);
    }
  });

  it('keeps slugs unique, well formed and keyed', () => {
    expect(new Set(menuLibrary.map((e) => e.slug)).size).toBe(321);
    for (const entry of menuLibrary) {
      expect(entry.slug).toMatch(/^[a-z]+(-[a-z]+)*$|^v60$/);
      expect(entry.key).toBe(`library:${entry.slug}`);
      expect(entry.nameAr).not.toBe('');
      expect(entry.nameEn).not.toBe('');
    }
  });

  it('shares exactly the listed photos, each of an item with its own photo', () => {
    const shared = Object.fromEntries(menuLibrary.filter((e) => e.imageSlug !== e.slug).map((e) => [e.slug, e.imageSlug]));
    expect(shared).toEqual(SHARED_PHOTOS);
    for (const photo of Object.values(shared)) expect(item(photo).imageSlug).toBe(photo);
  });

  it('describes 33 items, all of them in the library', () => {
    const described = menuLibrary.filter((e) => e.descriptionAr !== undefined && e.descriptionEn !== undefined);
    expect(described).toHaveLength(33);
    expect(Object.keys(menuTemplateDescriptions).sort()).toEqual(described.map((e) => e.slug).sort());
  });

  it('carries the telling rows', () => {
    expect(item('turkish-coffee')).toMatchObject({
      category: 'localCoffee',
      nameAr: 'قهوة تركي',
      nameEn: 'Turkish Coffee',
      aliases: ['قهوة تركية', 'أهوة تركي', 'kahwa turki', 'double turkish coffee', 'قهوة تركي دبل'],
      descriptionAr: 'قهوة مطحونة ناعم على الطريقة التركي.',
      descriptionEn: 'Finely ground coffee prepared Turkish style.',
    });
    expect(item('zalabia')).toMatchObject({ category: 'oriental', imageSlug: 'zalabia', aliases: ['لقمة القاضي', 'Luqmat Al Qadi'] });
    expect(item('zalabia').descriptionAr).toBeDefined();
  });

  it.each([
    ['mango-smoothie', ['سموزي مانجو', 'سموثي مانجو']],
    ['salted-caramel-milkshake', ['ميلكشيك كراميل مملح']],
    ['strawberry-mojito', ['موجيتو فراولة']],
    ['lotus-cheesecake', ['تشيزكيك لوتس']],
  ])('derives the second spellings of %s', (slug, derived) => {
    expect(item(slug).aliases).toEqual(expect.arrayContaining(derived));
  });

  it('derives nothing for the items written directly', () => {
    expect(item('blueberry-cheesecake').aliases).toEqual(['تشيز كيك توت أزرق']);
  });
});

describe('findMenuImage', () => {
  it('finds an item by its key, directly or through a shared photo', () => {
    expect(findMenuImage('library:latte')).toMatchObject({ slug: 'latte', imageSlug: 'latte' });
    const americano = findMenuImage('library:americano');
    expect(americano?.imageSlug).toBe('instant-coffee');
    expect(americano && menuImagePath(americano)).toBe('/menu-library/instant-coffee.webp');
  });

  it.each(['', null, undefined, 'latte', 'library:', 'library:flat-whites', 'LIBRARY:latte'])('finds nothing for %j', (key) => {
    expect(findMenuImage(key)).toBeUndefined();
  });
});

describe('search', () => {
  it.each([
    ['مهلبية', 'مهلبيه'],
    ['أم علي', 'ام علي'],
    ['إسبريسو', 'اسبريسو'],
    ['مصطفى', 'مصطفي'],
    ['قهـــوة', 'قهوه'],
    ['Café  Crème!', 'cafe creme'],
    ['  ', ''],
  ])('folds %j to %j', (input, output) => {
    expect(normalizeMenuSearch(input)).toBe(output);
  });

  it('matches every word in some term, in library order, within a category', () => {
    expect(searchMenuLibrary('ام علي').map((e) => e.slug)).toEqual(['om-ali']);
    expect(searchMenuLibrary('iced latte').map((e) => e.slug)).toEqual([
      'iced-latte',
      'iced-spanish-latte',
      'iced-vanilla-latte',
      'iced-hazelnut-latte',
      'iced-matcha-latte',
    ]);
    expect(searchMenuLibrary('لاتيه', 'iced').every((e) => e.category === 'iced')).toBe(true);
    expect(searchMenuLibrary('', 'packaged')).toHaveLength(7);
    expect(searchMenuLibrary('nothing-like-this')).toEqual([]);
  });
});

describe('suggestMenuImage', () => {
  it.each([
    [['ميلكشيك فانيليا'], 'vanilla-milkshake'],
    [['قهوه تركى'], 'turkish-coffee'],
    [['', 'Cappucino'], 'cappuccino'],
    [['Flat White'], 'flat-white'],
    [['آيس لاتيه'], 'iced-latte'],
  ])('suggests for %j', (names, slug) => {
    expect(suggestMenuImage(...names)?.slug).toBe(slug);
  });

  it.each([
    ['two fruits one letter apart are different products', ['عصير موز']],
    ['nothing typed', ['', '  ']],
    ['too far from every term', ['شاورما سوري بالثومية']],
  ])('gives none: %s', (_, names) => {
    expect(suggestMenuImage(...names)).toBeUndefined();
  });

  it('gives none when two items with different photos are equally close', () => {
    const candidates = [
      { item: 'caramel', imageSlug: 'caramel', terms: ['caramel frappe'] },
      { item: 'caramel-twin', imageSlug: 'caramel', terms: ['caramel frappe'] },
      { item: 'camomile', imageSlug: 'camomile', terms: ['chamomile tea'] },
      { item: 'chamomila', imageSlug: 'chamomila', terms: ['chamomila tea'] },
    ];
    // Same photo twice is no ambiguity; the first item stays the answer.
    expect(suggestAmong(candidates, ['caramel frappe'])).toBe('caramel');
    // One edit from each of two terms of equal length with different photos.
    expect(suggestAmong(candidates, ['chamomilx tea'])).toBeUndefined();
    // A closer match later in the list clears an earlier tie.
    expect(suggestAmong([...candidates, { item: 'exact', imageSlug: 'x', terms: ['chamomilx tea'] }], ['chamomilx tea'])).toBe('exact');
  });
});
