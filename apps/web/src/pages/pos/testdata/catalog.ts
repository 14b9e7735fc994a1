// A small catalogue for the POS tests: builders with defaults, so each case names only what matters.
import type {
  CatalogDto,
  CategoryDto,
  ModifierGroupDto,
  ModifierOptionDto,
  ProductDto,
  ProductVariantDto,
} from '@morvat/domain/contracts/catalog';

const STAMP = '2026-01-01T00:00:00.000Z';
const BRANCH = 'branch-1';
const CAFE = 'cafe-1';

export function variant(id: string, price: number, extra: Partial<ProductVariantDto> = {}): ProductVariantDto {
  return { id, product_id: 'p', name: id, price_minor: price, sort_order: 0, active: true, ...extra };
}

export function option(id: string, price = 0, extra: Partial<ModifierOptionDto> = {}): ModifierOptionDto {
  return { id, group_id: 'g', name: id, price_minor: price, sort_order: 0, active: true, available: true, ...extra };
}

export function group(
  id: string,
  min: number,
  max: number,
  options: ModifierOptionDto[],
  extra: Partial<ModifierGroupDto> = {},
): ModifierGroupDto {
  return {
    id,
    branch_id: BRANCH,
    cafe_id: CAFE,
    name: id,
    min_select: min,
    max_select: max,
    sort_order: 0,
    active: true,
    version: 1,
    options: options.map((o) => ({ ...o, group_id: id })),
    created_at: STAMP,
    updated_at: STAMP,
    ...extra,
  };
}

export function product(id: string, variants: ProductVariantDto[], extra: Partial<ProductDto> = {}): ProductDto {
  return {
    id,
    branch_id: BRANCH,
    cafe_id: CAFE,
    category_id: null,
    name: id,
    name_en: null,
    sort_order: 0,
    active: true,
    available: true,
    image_key: null,
    version: 1,
    variants: variants.map((v) => ({ ...v, product_id: id })),
    modifier_group_ids: [],
    created_at: STAMP,
    updated_at: STAMP,
    ...extra,
  };
}

export function category(id: string, name = id): CategoryDto {
  return {
    id,
    branch_id: BRANCH,
    cafe_id: CAFE,
    name,
    sort_order: 0,
    active: true,
    version: 1,
    created_at: STAMP,
    updated_at: STAMP,
  };
}

export function catalog(
  products: ProductDto[],
  groups: ModifierGroupDto[] = [],
  categories: CategoryDto[] = [],
): CatalogDto {
  return { catalog_version: 1, categories, products, modifier_groups: groups };
}
