// The branch's menu: built from the seed, or generated at a given size for benchmarks, and
// changed in place by the test hook (a price, an item stopped). Every change raises the
// catalogue's version, so the branch snapshot's entity tag changes with it.
import { createHash } from 'node:crypto';
import type { CatalogDto, ModifierGroupDto, ProductDto } from '@morvat/domain/contracts/catalog';
import { menuLibrary } from '@morvat/domain/contracts/menu-library';
import { fail } from './http.ts';
import type { Seed, SeedGroup, SeedProduct } from './state.ts';

// The fixed stamp of every seeded record, so two resets give the same snapshot.
const STAMP = '2026-01-01T08:00:00.000Z';

function groupDto(seed: Seed, group: SeedGroup): ModifierGroupDto {
  return {
    id: group.id, branch_id: seed.branch.id, cafe_id: seed.cafe.id, name: group.name,
    min_select: group.min_select, max_select: group.max_select, sort_order: 0, active: true, version: 1,
    options: group.options.map((o, i) => ({
      id: o.id, group_id: group.id, name: o.name, price_minor: o.price_minor, sort_order: i,
      active: o.active ?? true, available: o.available ?? true,
    })),
    created_at: STAMP, updated_at: STAMP,
  };
}

function productDto(seed: Seed, p: SeedProduct, sortOrder: number, groupIds: string[]): ProductDto {
  return {
    id: p.id, branch_id: seed.branch.id, cafe_id: seed.cafe.id, category_id: seed.categories[p.category]?.id ?? null,
    name: p.name, name_en: p.name_en, description: null, description_en: null, sort_order: sortOrder,
    active: true, available: p.available ?? true, image_key: p.image_key, version: 1,
    variants: p.variants.map((v, j) => ({
      id: v.id, product_id: p.id, name: v.name, price_minor: v.price_minor, sort_order: j, active: v.active ?? true,
    })),
    modifier_group_ids: groupIds,
    created_at: STAMP, updated_at: STAMP,
  };
}

export function seedCatalog(seed: Seed): CatalogDto {
  return {
    catalog_version: 1,
    categories: seed.categories.map((c) => ({
      id: c.id, branch_id: seed.branch.id, cafe_id: seed.cafe.id, name: c.name, sort_order: c.sort_order,
      active: true, version: 1, created_at: STAMP, updated_at: STAMP,
    })),
    products: seed.products.map((p, i) =>
      productDto(seed, p, i, p.groups.map((g) => seed.modifier_groups[g]?.id ?? '').filter(Boolean)),
    ),
    modifier_groups: seed.modifier_groups.map((g) => groupDto(seed, g)),
  };
}

// A version-4 UUID drawn from a name, so a generated menu is the same on every run.
export function uuidFrom(name: string): string {
  const h = createHash('sha256').update(name).digest('hex');
  const variant = ((parseInt(h[16] ?? '0', 16) & 0x3) | 0x8).toString(16);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-${variant}${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

// `count` products drawn from the menu library, one category per library category, each with
// its library photo; every third has three sizes, every fifth the seed's first group (a required
// choice) and every seventh its second (an optional one). The seed's groups are kept.
export function generatedCatalog(seed: Seed, count: number): CatalogDto {
  const base = seedCatalog(seed);
  const categoryIds = new Map<string, string>();
  const categories: CatalogDto['categories'] = [];
  const products: ProductDto[] = [];
  const [required, optional] = base.modifier_groups;
  for (let i = 0; i < count; i += 1) {
    const item = menuLibrary[i % menuLibrary.length]!;
    const round = Math.floor(i / menuLibrary.length);
    let categoryId = categoryIds.get(item.category);
    if (!categoryId) {
      categoryId = uuidFrom(`category:${item.category}`);
      categoryIds.set(item.category, categoryId);
      categories.push({
        id: categoryId, branch_id: seed.branch.id, cafe_id: seed.cafe.id, name: item.nameAr,
        sort_order: categories.length, active: true, version: 1, created_at: STAMP, updated_at: STAMP,
      });
    }
    const id = uuidFrom(`product:${i}`);
    const price = 2000 + ((i * 750) % 12000);
    const sizes = i % 3 === 0 ? [['صغير', price], ['وسط', price + 1000], ['كبير', price + 2000]] as const : [['', price]] as const;
    const groups = [i % 5 === 0 ? required?.id : undefined, i % 7 === 0 ? optional?.id : undefined].filter(
      (g): g is string => g !== undefined,
    );
    products.push({
      id, branch_id: seed.branch.id, cafe_id: seed.cafe.id, category_id: categoryId,
      name: round === 0 ? item.nameAr : `${item.nameAr} ${round + 1}`, name_en: item.nameEn,
      description: null, description_en: null, sort_order: i, active: true, available: true,
      image_key: item.key, version: 1,
      variants: sizes.map(([name, priceMinor], j) => ({
        id: uuidFrom(`variant:${i}:${j}`), product_id: id, name, price_minor: priceMinor, sort_order: j, active: true,
      })),
      modifier_group_ids: groups, created_at: STAMP, updated_at: STAMP,
    });
  }
  return { catalog_version: base.catalog_version + 1, categories, products, modifier_groups: base.modifier_groups };
}

// What the catalogue hook changes: the price of a variant or an option, or whether a product or
// an option is sold right now. Exactly one of the three ids names the record.
export interface CatalogChange {
  product_id?: string;
  variant_id?: string;
  option_id?: string;
  price_minor?: number;
  available?: boolean;
}

export function changeCatalog(catalog: CatalogDto, change: CatalogChange): void {
  const price = change.price_minor;
  if (price !== undefined && (!Number.isSafeInteger(price) || price < 0)) fail(422, 'VALIDATION_FAILED', 'price_minor must be a whole number >= 0');
  const stamp = new Date().toISOString();
  if (change.variant_id !== undefined) {
    const product = catalog.products.find((p) => p.variants.some((v) => v.id === change.variant_id));
    const variant = product?.variants.find((v) => v.id === change.variant_id);
    if (!product || !variant || price === undefined) return fail(404, 'NOT_FOUND', 'variant not found or no price_minor');
    variant.price_minor = price;
    product.version += 1;
    product.updated_at = stamp;
  } else if (change.option_id !== undefined) {
    const group = catalog.modifier_groups.find((g) => g.options.some((o) => o.id === change.option_id));
    const option = group?.options.find((o) => o.id === change.option_id);
    if (!group || !option) return fail(404, 'NOT_FOUND', 'option not found');
    if (price !== undefined) option.price_minor = price;
    if (change.available !== undefined) option.available = change.available;
    group.version += 1;
    group.updated_at = stamp;
  } else if (change.product_id !== undefined) {
    const product = catalog.products.find((p) => p.id === change.product_id);
    if (!product || change.available === undefined) return fail(404, 'NOT_FOUND', 'product not found or no available');
    product.available = change.available;
    product.version += 1;
    product.updated_at = stamp;
  } else {
    fail(422, 'VALIDATION_FAILED', 'name a product_id, variant_id or option_id');
  }
  catalog.catalog_version += 1;
}
