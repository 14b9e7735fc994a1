// The public digital menu: its address (slug), settings and what guests see.
import { z } from 'zod';
import { hasForbiddenCharacters, normalizeDigits, normalizeName } from '../text.ts';
import { integer, text, uuid, UNSUPPORTED_CHARACTERS } from './common.ts';

const MENU_SLUG_PATH = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const SLUG_BASE_MAX = 27;

export const MenuSlugPath = text(2, 32).regex(MENU_SLUG_PATH);

const RESERVED_SLUGS = new Set([
  'admin', 'api', 'app', 'assets', 'auth', 'tovrel', 'morvat', 'tov-rel', 'dashboard', 'help', 'login',
  'logout', 'menu', 'onboarding', 'official', 'register', 'root', 'security', 'settings', 'signup', 'staff',
  'status', 'support', 'system', 'www',
]);
// A slug may not pose as the service or its staff: these words may not open it.
const RESERVED_PREFIX = /^(?:tovrel|tov-rel|morvat|official|support|admin|security)(?:-|$)/;

export function isMenuSlug(value: string): boolean {
  return (
    MenuSlugPath.safeParse(value).success && !RESERVED_SLUGS.has(value) && !RESERVED_PREFIX.test(value)
  );
}

export const MenuSlug = z.string().refine(isMenuSlug);

const ARABIC_TO_LATIN: Readonly<Record<string, string>> = {
  'ا': 'a', 'ب': 'b', 'ت': 't', 'ث': 'th', 'ج': 'g', 'ح': 'h', 'خ': 'kh', 'د': 'd', 'ذ': 'z', 'ر': 'r',
  'ز': 'z', 'س': 's', 'ش': 'sh', 'ص': 's', 'ض': 'd', 'ط': 't', 'ظ': 'z', 'ع': 'a', 'غ': 'gh', 'ف': 'f',
  'ق': 'q', 'ك': 'k', 'ل': 'l', 'م': 'm', 'ن': 'n', 'ه': 'h', 'و': 'w', 'ي': 'y', 'ى': 'a', 'ة': 'a',
  'ء': 'a',
};

const trimDashes = (value: string) => value.replace(/^-+|-+$/g, '');

export function suggestMenuSlug(name: string): string {
  const latin = [...normalizeDigits(name).normalize('NFKD').replace(/[\p{M}\u0640]/gu, '')]
    .map((char) => ARABIC_TO_LATIN[char] ?? char)
    .join('')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-');
  const slug = trimDashes(latin).slice(0, SLUG_BASE_MAX).replace(/-+$/, '');
  return isMenuSlug(slug) ? slug : 'cafe';
}

export function menuSlugAlternatives(slug: string, firstSuffix: number): string[] {
  const base = slug.replace(/-\d+$/, '').slice(0, SLUG_BASE_MAX).replace(/-+$/, '');
  const candidates = [base];
  for (let step = 0; step < 10; step += 1) {
    candidates.push(`${base}-${2 + step}`, `${base}-${firstSuffix + step}`);
  }
  return candidates.filter(isMenuSlug);
}

// Menu text: no forbidden characters, then normalised, then 1 to max units; nullable.
export const menuText = (max: number) =>
  z
    .string()
    .refine((value) => !hasForbiddenCharacters(value), UNSUPPORTED_CHARACTERS)
    .transform(normalizeName)
    .pipe(text(1, max))
    .nullable();

function isSafeImageAddress(value: string): boolean {
  try {
    const url = new URL(value);
    return url.protocol === 'https:' && url.username === '' && url.password === '';
  } catch {
    return false;
  }
}

export const imageAddress = text(0, 500).refine(isSafeImageAddress).nullable();

// Repeats removed and sorted, so the stored list compares equal whatever order it was sent in.
export const hiddenIds = z
  .array(uuid())
  .max(1000)
  .transform((ids) => [...new Set(ids)].sort());

export const MenuThemeSchema = z.enum(['classic', 'warm', 'modern']);

export const DigitalMenuSettings = z.object({
  slug: MenuSlug,
  published: z.boolean(),
  theme: MenuThemeSchema,
  accent: z.string().regex(/^#[0-9a-fA-F]{6}$/),
  display_name: menuText(80),
  description: menuText(280),
  logo_url: imageAddress,
  cover_url: imageAddress,
  hidden_category_ids: hiddenIds,
  hidden_product_ids: hiddenIds,
});

export const UpdateDigitalMenuCommand = DigitalMenuSettings.extend({
  command_id: uuid(),
  expected_version: integer().min(0),
});

export const PublicDigitalMenu = z.object({
  theme: MenuThemeSchema,
  accent: z.string(),
  description: z.string().nullable(),
  logo_url: z.string().nullable(),
  cover_url: z.string().nullable(),
  slug: MenuSlugPath,
  name: z.string(),
  categories: z.array(
    z.object({
      name: z.string().nullable(),
      products: z.array(
        z.object({
          name: z.string(),
          name_en: z.string().nullable(),
          description: z.string().nullable(),
          description_en: z.string().nullable(),
          image_key: z.string().nullable(),
          available: z.boolean(),
          variants: z.array(z.object({ name: z.string(), price_minor: integer().min(0) })),
        }),
      ),
    }),
  ),
});

export const DigitalMenuAdmin = z.object({
  settings: DigitalMenuSettings,
  version: integer().min(0),
  public_url: imageAddress,
  preview: PublicDigitalMenu,
  category_options: z.array(z.object({ id: uuid(), name: z.string() })),
  product_options: z.array(z.object({ id: z.string(), name: z.string(), category_id: uuid().nullable() })),
});
