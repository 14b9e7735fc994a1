// The built-in library of standard café items. A product names one item by its key as its photo;
// the photo is the asset "/menu-library/{imageSlug}.webp".
//
// Invariants (checked by the tests): slugs are unique; every photo slug is the slug of an item that
// shows its own photo; keys are "library:" followed by the slug.
import { normalizeName } from '../text.ts';
import type { MenuCategory } from './menu-categories.ts';
import { menuLibraryAdditions } from './menu-library-additions.ts';
import { menuTemplateDescriptions } from './menu-library-descriptions.ts';

export const MENU_LIBRARY_KEY_PREFIX = 'library:';

export interface MenuLibraryEntry {
  key: string;
  slug: string;
  imageSlug: string;
  category: MenuCategory;
  nameAr: string;
  nameEn: string;
  aliases: readonly string[];
  descriptionAr?: string;
  descriptionEn?: string;
}

type BaseRow = readonly [slug: string, category: MenuCategory, nameAr: string, nameEn: string, ...aliases: string[]];

// The first items, written directly; each shows its own photo and keeps exactly its own aliases.
const baseItems: readonly BaseRow[] = [
  ['turkish-coffee', 'localCoffee', 'قهوة تركي', 'Turkish Coffee', 'قهوة تركية', 'أهوة تركي', 'kahwa turki', 'double turkish coffee', 'قهوة تركي دبل'],
  ['french-coffee', 'localCoffee', 'قهوة فرنساوي', 'French Coffee', 'قهوة فرنسي', 'أهوة فرنساوي', 'ahwa faransawi'],
  ['espresso', 'hot', 'إسبريسو', 'Espresso', 'اسبرسو', 'إكسبريسو', 'expresso'],
  ['cappuccino', 'hot', 'كابتشينو', 'Cappuccino', 'كابوتشينو', 'capuccino'],
  ['latte', 'hot', 'لاتيه', 'Latte', 'لاتي', 'caffe latte', 'كافيه لاتيه'],
  ['iced-latte', 'iced', 'آيس لاتيه', 'Iced Latte', 'لاتيه مثلج'],
  ['iced-americano', 'iced', 'آيس أمريكانو', 'Iced Americano', 'أمريكانو مثلج'],
  ['iced-mocha', 'iced', 'آيس موكا', 'Iced Mocha', 'موكا مثلجة'],
  ['chocolate-frappe', 'frappe', 'فرابيه شوكولاتة', 'Chocolate Frappe', 'فرابي شوكولاتة'],
  ['coffee-frappe', 'frappe', 'فرابيه قهوة', 'Coffee Frappe', 'فرابي قهوة', 'frappe'],
  ['orange-juice', 'juice', 'عصير برتقال', 'Orange Juice', 'برتقال فريش', 'fresh orange'],
  ['mango-juice', 'juice', 'عصير مانجو', 'Mango Juice', 'مانجو فريش'],
  ['mint-lemonade', 'juice', 'ليمون نعناع', 'Mint Lemonade', 'ليمون بالنعناع', 'lemon mint'],
  ['om-ali', 'oriental', 'أم علي', 'Om Ali', 'umm ali'],
  ['kunafa', 'oriental', 'كنافة', 'Kunafa', 'كنافة بالقشطة', 'knafeh'],
  ['rice-pudding', 'oriental', 'أرز باللبن', 'Rice Pudding', 'رز بلبن', 'roz bel laban'],
  ['muhallabia', 'oriental', 'مهلبية', 'Muhallabia', 'mahalabia'],
  ['blueberry-cheesecake', 'dessert', 'تشيز كيك بلوبيري', 'Blueberry Cheesecake', 'تشيز كيك توت أزرق'],
  ['chocolate-brownie', 'dessert', 'براونيز شوكولاتة', 'Chocolate Brownie', 'براوني', 'brownies'],
  ['butter-croissant', 'pastry', 'كرواسون زبدة', 'Butter Croissant', 'كرواسان', 'croissant'],
  ['pain-au-chocolat', 'pastry', 'كرواسون شوكولاتة', 'Pain au Chocolat', 'كرواسان شوكولاتة', 'chocolate croissant'],
  ['cheese-pastry', 'pastry', 'فطيرة جبنة', 'Cheese Pastry', 'معجنات جبنة', 'بف جبنة'],
  ['french-fries', 'snack', 'بطاطس محمرة', 'French Fries', 'فرايز', 'fries', 'بطاطس فرنساوي'],
  ['potato-wedges', 'snack', 'بطاطس ودجز', 'Potato Wedges', 'ودجز', 'wedges'],
  ['mozzarella-sticks', 'snack', 'أصابع موتزاريلا', 'Mozzarella Sticks', 'موتزاريلا ستيكس', 'cheese sticks'],
  ['chicken-panini', 'meal', 'بانيني فراخ', 'Chicken Panini', 'بانيني دجاج', 'panini'],
  ['tuna-sandwich', 'meal', 'ساندويتش تونة', 'Tuna Sandwich', 'سندوتش تونة'],
  ['falafel-sandwich', 'meal', 'ساندويتش فلافل', 'Falafel Sandwich', 'سندوتش طعمية'],
];

// Common second spellings that owners type, added to the aliases of the additional rows.
function derivedAliases(category: MenuCategory, nameAr: string): string[] {
  const derived: string[] = [];
  if (category === 'smoothie') derived.push(nameAr.replace('سموذي', 'سموزي'), nameAr.replace('سموذي', 'سموثي'));
  if (category === 'shake') derived.push(nameAr.replace('ميلك شيك', 'ميلكشيك'));
  if (category === 'mocktail' && nameAr.includes('موهيتو')) derived.push(nameAr.replace('موهيتو', 'موجيتو'));
  if (nameAr.includes('تشيز كيك')) derived.push(nameAr.replace('تشيز كيك', 'تشيزكيك'));
  return derived;
}

function entry(
  slug: string,
  category: MenuCategory,
  nameAr: string,
  nameEn: string,
  imageSlug: string,
  aliases: readonly string[],
): MenuLibraryEntry {
  const item: MenuLibraryEntry = { key: MENU_LIBRARY_KEY_PREFIX + slug, slug, imageSlug, category, nameAr, nameEn, aliases };
  const description = menuTemplateDescriptions[slug];
  if (description) {
    item.descriptionAr = description.ar;
    item.descriptionEn = description.en;
  }
  return Object.freeze(item);
}

export const menuLibrary: readonly MenuLibraryEntry[] = Object.freeze([
  ...baseItems.map(([slug, category, nameAr, nameEn, ...aliases]) =>
    entry(slug, category, nameAr, nameEn, slug, aliases),
  ),
  ...menuLibraryAdditions.map(([slug, category, nameAr, nameEn, imageSlug, ...aliases]) =>
    entry(slug, category, nameAr, nameEn, imageSlug ?? slug, [...aliases, ...derivedAliases(category, nameAr)]),
  ),
]);

// Every photo the program carries, once each, in library order.
export const MENU_LIBRARY_IMAGE_SLUGS: readonly string[] = [...new Set(menuLibrary.map((item) => item.imageSlug))];

const byKey = new Map(menuLibrary.map((item) => [item.key, item]));

export const isMenuLibraryKey = (key: string): boolean => byKey.has(key);

// Built once: product lists look a photo up for every row.
export function findMenuImage(key: string | null | undefined): MenuLibraryEntry | undefined {
  if (!key) return undefined;
  return byKey.get(key);
}

export const menuImagePath = (item: MenuLibraryEntry): string => `/menu-library/${item.imageSlug}.webp`;

// Folds the ways owners write the same name: accents and hamza forms, tatweel, alef maqsura and
// ta marbuta, case, punctuation.
export function normalizeMenuSearch(value: string): string {
  const folded = value
    .normalize('NFKD')
    .toLowerCase()
    .replace(/[\p{M}\u0640]/gu, '')
    .replace(/\u0649/g, '\u064A')
    .replace(/\u0629/g, '\u0647')
    .replace(/[^\p{L}\p{N}]+/gu, ' ');
  return normalizeName(folded);
}

const searchTerms = new Map(
  menuLibrary.map((item) => [item, [item.nameAr, item.nameEn, ...item.aliases].map(normalizeMenuSearch)]),
);

export function menuLibraryTerms(item: MenuLibraryEntry): readonly string[] {
  return searchTerms.get(item) ?? [];
}

export function searchMenuLibrary(query: string, category?: MenuCategory): MenuLibraryEntry[] {
  const words = normalizeMenuSearch(query).split(' ').filter((word) => word !== '');
  return menuLibrary.filter(
    (item) =>
      (category === undefined || item.category === category) &&
      words.every((word) => menuLibraryTerms(item).some((term) => term.includes(word))),
  );
}
