// The catalogue's view model, built once per catalogue: per available product its folded search
// fields, its price line, its one-tap size buttons and the subtitle that tells apart two products
// of the same name.
import type { CatalogDto, ProductDto, ProductVariantDto } from '@morvat/domain/contracts/catalog';
import { activeVariants } from './options';
import { parseQuery, scoreMatch, searchFields, type SearchFields } from './search';

export const MAX_TILE_SIZES = 4;
export const ALL_CATEGORIES = 'all';

export interface CatalogEntry {
  product: ProductDto;
  categoryId: string | null;
  fields: SearchFields;
  /** The lowest price among the active sizes; 0 without one. */
  fromPriceMinor: number;
  /** More than one active size: the tile writes "من " before the price. */
  hasPriceRange: boolean;
  /** The sizes offered as one-tap buttons on the tile (none when a group must be chosen). */
  tileSizes: ProductVariantDto[];
  /** Optional groups only: the tile offers "إضافات" beside its size buttons. */
  hasExtras: boolean;
  subtitle: string | null;
}

export function requiredGroupIdsOf(catalog: CatalogDto): ReadonlySet<string> {
  return new Set(catalog.modifier_groups.filter((group) => group.min_select > 0).map((group) => group.id));
}

function sizesFor(variants: readonly ProductVariantDto[], product: ProductDto, required: ReadonlySet<string>) {
  const anyRequired = product.modifier_group_ids.some((id) => required.has(id));
  return variants.length >= 2 && variants.length <= MAX_TILE_SIZES && !anyRequired;
}

export function hasTileSizes(product: ProductDto, catalog: CatalogDto): boolean {
  return sizesFor(activeVariants(product), product, requiredGroupIdsOf(catalog));
}

/** One active size and no groups: one tap adds it. */
export function isSimpleProduct(product: ProductDto): boolean {
  return activeVariants(product).length === 1 && product.modifier_group_ids.length === 0;
}

export function buildCatalogEntries(
  products: readonly ProductDto[],
  requiredGroupIds: ReadonlySet<string> = new Set(),
): CatalogEntry[] {
  const available = products.filter((product) => product.available);
  const sameName = new Map<string, number>();
  for (const product of available) {
    const name = product.name.trim();
    sameName.set(name, (sameName.get(name) ?? 0) + 1);
  }
  return available.map((product) => {
    const variants = activeVariants(product);
    const anyRequired = product.modifier_group_ids.some((id) => requiredGroupIds.has(id));
    let subtitle: string | null = null;
    if ((sameName.get(product.name.trim()) ?? 0) > 1) {
      const english = (product.name_en ?? '').trim();
      const sizes = variants.map((variant) => variant.name).join(' · ');
      subtitle = english !== '' ? english : sizes !== '' ? sizes : null;
    }
    return {
      product,
      categoryId: product.category_id,
      fields: searchFields(product.name, product.name_en),
      fromPriceMinor: variants.length === 0 ? 0 : Math.min(...variants.map((variant) => variant.price_minor)),
      hasPriceRange: variants.length > 1,
      tileSizes: sizesFor(variants, product, requiredGroupIds) ? variants : [],
      hasExtras: product.modifier_group_ids.length > 0 && !anyRequired,
      subtitle,
    };
  });
}

/** The entries of a category (or "all"), ranked by the query; an empty query keeps catalogue order. */
export function filterCatalogEntries(
  entries: readonly CatalogEntry[],
  categoryId: string,
  rawQuery: string,
): readonly CatalogEntry[] {
  const inCategory = categoryId === ALL_CATEGORIES ? entries : entries.filter((entry) => entry.categoryId === categoryId);
  const query = parseQuery(rawQuery);
  if (query.text === '') return inCategory;
  const scored: { entry: CatalogEntry; score: number; place: number }[] = [];
  inCategory.forEach((entry, place) => {
    const score = scoreMatch(entry.fields, query);
    if (score >= 0) scored.push({ entry, score, place });
  });
  scored.sort((a, b) => a.score - b.score || a.place - b.place);
  return scored.map((item) => item.entry);
}
