// Selection rules: which size and options a product needs, what a choice does to the selection,
// and what the chosen line costs. Pure functions of the catalogue records.
import type {
  CatalogDto,
  ModifierGroupDto,
  ModifierOptionDto,
  ProductDto,
  ProductVariantDto,
} from '@morvat/domain/contracts/catalog';
import { addMinor, MoneyError } from '@morvat/domain/money';

export const OPTIONS_MISMATCH_MESSAGE = 'الإضافات المختارة مش مطابقة للحد الأدنى أو الأقصى';

/**
 * `amount`: the line's unit price would pass MAX_AMOUNT_MINOR, so it cannot be priced at all
 * (the sheet says so and adds nothing; a stored line is dropped).
 */
export type OptionsResult =
  | { ok: true; variant: ProductVariantDto; unitTotalMinor: number }
  | { ok: false; reason: 'no_variant' | 'selection' | 'amount' };

/** A cart line being edited. */
export interface OptionsInitial {
  variantId: string;
  optionIds: readonly string[];
  note: string | null;
  quantity: number;
}

/** What the options sheet is open on. */
export interface OptionsTarget {
  product: ProductDto;
  editKey?: string;
  initial?: OptionsInitial;
}

export interface Selection {
  /** Empty text while no size is chosen. */
  variantId: string;
  optionIds: string[];
}

export function activeVariants(product: ProductDto): ProductVariantDto[] {
  return product.variants.filter((variant) => variant.active);
}

const groupIndexes = new WeakMap<CatalogDto, Map<string, ModifierGroupDto>>();

function groupIndex(catalog: CatalogDto): Map<string, ModifierGroupDto> {
  let index = groupIndexes.get(catalog);
  if (!index) {
    index = new Map(catalog.modifier_groups.map((group) => [group.id, group]));
    groupIndexes.set(catalog, index);
  }
  return index;
}

/** The product's groups in its own order; ids the catalogue does not hold are skipped. */
export function groupsOf(product: ProductDto, catalog: CatalogDto): ModifierGroupDto[] {
  const index = groupIndex(catalog);
  const groups: ModifierGroupDto[] = [];
  for (const id of product.modifier_group_ids) {
    const group = index.get(id);
    if (group) groups.push(group);
  }
  return groups;
}

export function pickedInGroup(group: ModifierGroupDto, optionIds: readonly string[]): string[] {
  return optionIds.filter((id) => group.options.some((option) => option.id === id));
}

export function isGroupSatisfied(group: ModifierGroupDto, optionIds: readonly string[]): boolean {
  const picked = pickedInGroup(group, optionIds).length;
  return picked >= group.min_select && picked <= group.max_select;
}

export function isOptionPickable(option: ModifierOptionDto): boolean {
  return option.available && option.active !== false;
}

export function availableOptions(group: ModifierGroupDto): ModifierOptionDto[] {
  return group.options.filter(isOptionPickable);
}

/** The group's rule in a few words. */
export function selectionHint(min: number, max: number): string {
  if (max === 1) return min >= 1 ? 'اختار واحد' : 'اختياري · واحد بس';
  if (min <= 0) return `اختياري · لحد ${max}`;
  if (min === max) return `اختار ${min}`;
  return `اختار من ${min} لحد ${max}`;
}

/**
 * Checks each group's minimum and maximum and prices the line: the size's price plus the chosen
 * options'. Ids outside the product's groups are neither counted nor priced; whether an option is
 * available is the caller's concern (the sheet, the cart restore).
 */
export function resolveOptionsSelection(
  product: ProductDto,
  catalog: CatalogDto,
  variantId: string,
  optionIds: readonly string[],
): OptionsResult {
  const variant = product.variants.find((candidate) => candidate.id === variantId);
  if (!variant) return { ok: false, reason: 'no_variant' };
  try {
    let options = 0;
    for (const group of groupsOf(product, catalog)) {
      const picked = pickedInGroup(group, optionIds);
      if (picked.length < group.min_select || picked.length > group.max_select) {
        return { ok: false, reason: 'selection' };
      }
      for (const id of picked) options = addMinor(options, group.options.find((option) => option.id === id)!.price_minor);
    }
    return { ok: true, variant, unitTotalMinor: addMinor(variant.price_minor, options) };
  } catch (error) {
    if (error instanceof MoneyError) return { ok: false, reason: 'amount' };
    throw error;
  }
}

/** The selection after a tap on an option of the group; the group last touched moves to the end. */
export function toggleOption(group: ModifierGroupDto, current: readonly string[], optionId: string): string[] {
  const mine = pickedInGroup(group, current);
  const others = current.filter((id) => !mine.includes(id));
  if (group.max_select === 1) return [...others, optionId];
  if (mine.includes(optionId)) return [...others, ...mine.filter((id) => id !== optionId)];
  if (mine.length >= group.max_select) return [...current];
  return [...others, ...mine, optionId];
}

/** The "بدون" choice of an optional single-choice group. */
export function clearGroup(group: ModifierGroupDto, current: readonly string[]): string[] {
  const mine = pickedInGroup(group, current);
  return current.filter((id) => !mine.includes(id));
}

/** Every group asks for exactly one pick (true without groups): a choice completes the line. */
export function autoCommits(product: ProductDto, catalog: CatalogDto): boolean {
  return groupsOf(product, catalog).every((group) => group.min_select === 1 && group.max_select === 1);
}

/** A sole size is taken; a required group offering exactly what it requires is taken whole. */
export function initialSelection(product: ProductDto, catalog: CatalogDto): Selection {
  const variants = activeVariants(product);
  const optionIds: string[] = [];
  for (const group of groupsOf(product, catalog)) {
    const pickable = availableOptions(group);
    if (group.min_select >= 1 && pickable.length === group.min_select) {
      optionIds.push(...pickable.map((option) => option.id));
    }
  }
  return { variantId: variants.length === 1 ? variants[0]!.id : '', optionIds };
}

/** Whether any decision is left once the initial selection is applied. */
export function needsChoice(product: ProductDto, catalog: CatalogDto): boolean {
  const initial = initialSelection(product, catalog);
  if (initial.variantId === '') return true;
  return groupsOf(product, catalog).some(
    (group) =>
      group.min_select === 0 || availableOptions(group).length > pickedInGroup(group, initial.optionIds).length,
  );
}

/** Option id → name over every group of the catalogue (the cart lines list their options by it). */
export function optionNamesOf(catalog: CatalogDto | null): ReadonlyMap<string, string> {
  const names = new Map<string, string>();
  if (!catalog) return names;
  for (const group of catalog.modifier_groups) {
    for (const option of group.options) names.set(option.id, option.name);
  }
  return names;
}
