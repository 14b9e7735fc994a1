// The availability sheet's rules: which rows it lists, how many items are stopped, the filters,
// and when an optimistic switch value has been overtaken by the catalogue. Pure.
//
// An item is stopped when it is active but not available. The sheet lists every active product,
// stopped ones too (unlike the cashier grid: the point is to bring them back). An extra offered by
// several products is listed under each of them and has one switch key, so one change moves it
// everywhere; it is counted once.
import type { CatalogDto, ModifierOptionDto, ProductDto } from '@morvat/domain/contracts/catalog';
import { ALL_CATEGORIES } from './catalog-view.ts';
import { parseQuery, scoreMatch, searchFields, type SearchFields } from './search.ts';

export type AvailabilityKind = 'product' | 'option';

export interface AvailabilityRow {
  product: ProductDto;
  categoryId: string | null;
  fields: SearchFields;
  /** The extras the product offers, in its groups' order. */
  options: ModifierOptionDto[];
}

/** The key of an item's switch, its in-flight mark and its optimistic value. */
export const switchKey = (kind: AvailabilityKind, id: string): string => `${kind}:${id}`;

const isStopped = (item: { active: boolean; available: boolean }) => item.active && !item.available;

export function buildAvailabilityRows(catalog: CatalogDto): AvailabilityRow[] {
  const groups = new Map(catalog.modifier_groups.map((group) => [group.id, group]));
  return catalog.products
    .filter((product) => product.active)
    .map((product) => ({
      product,
      categoryId: product.category_id ?? null,
      fields: searchFields(product.name, product.name_en),
      options: product.modifier_group_ids.flatMap((id) => {
        const group = groups.get(id);
        return group?.active ? group.options.filter((option) => option.active) : [];
      }),
    }));
}

export function countStopped(catalog: CatalogDto | null): number {
  if (!catalog) return 0;
  const products = catalog.products.filter(isStopped).length;
  const options = new Set<string>();
  for (const group of catalog.modifier_groups) {
    if (!group.active) continue;
    for (const option of group.options) if (isStopped(option)) options.add(option.id);
  }
  return products + options.size;
}

/** By the catalogue's values: the product or any of its extras is unavailable. */
export function isRowStopped(row: AvailabilityRow): boolean {
  return !row.product.available || row.options.some((option) => !option.available);
}

export function stoppedOptionCount(row: AvailabilityRow): number {
  return row.options.filter((option) => !option.available).length;
}

/** Category, then only-stopped, then the search; a query orders the rows best first, stably. */
export function filterAvailabilityRows(
  rows: readonly AvailabilityRow[],
  categoryId: string,
  rawQuery: string,
  onlyStopped: boolean,
): AvailabilityRow[] {
  let kept = categoryId === ALL_CATEGORIES ? [...rows] : rows.filter((row) => row.categoryId === categoryId);
  if (onlyStopped) kept = kept.filter(isRowStopped);
  const query = parseQuery(rawQuery);
  if (query.text === '') return kept;
  return kept
    .map((row, index) => ({ row, index, score: scoreMatch(row.fields, query) }))
    .filter((scored) => scored.score >= 0)
    .sort((a, b) => a.score - b.score || a.index - b.index)
    .map((scored) => scored.row);
}

/** Every item's value in the catalogue, by switch key. */
export function catalogAvailability(catalog: CatalogDto | null): ReadonlyMap<string, boolean> {
  const values = new Map<string, boolean>();
  if (!catalog) return values;
  for (const product of catalog.products) values.set(switchKey('product', product.id), product.available);
  for (const group of catalog.modifier_groups) {
    for (const option of group.options) values.set(switchKey('option', option.id), option.available);
  }
  return values;
}

/**
 * The optimistic values that still stand once the catalogue changed: one is dropped when its item
 * is not in flight and the catalogue now holds the same value; one that still differs waits for a
 * later catalogue. Nothing dropped gives back the same map.
 */
export function settleOptimistic(
  optimistic: ReadonlyMap<string, boolean>,
  inFlight: ReadonlySet<string>,
  catalogValues: ReadonlyMap<string, boolean>,
): ReadonlyMap<string, boolean> {
  let next: Map<string, boolean> | null = null;
  for (const [key, value] of optimistic) {
    if (inFlight.has(key) || catalogValues.get(key) !== value) continue;
    next ??= new Map(optimistic);
    next.delete(key);
  }
  return next ?? optimistic;
}

export const AVAILABILITY_PERMISSION = 'menu.availability';

/** The top bar's entry for an actor who may stop items; none otherwise (the back end checks anyway). */
export function availabilityEntryFor(
  permissions: readonly string[],
  catalog: CatalogDto | null,
  setOverlay: (overlay: 'availability') => void,
): { stoppedCount: number; onOpen: () => void } | undefined {
  if (!permissions.includes(AVAILABILITY_PERMISSION)) return undefined;
  return { stoppedCount: countStopped(catalog), onOpen: () => setOverlay('availability') };
}
