// Pricing of order lines against a catalogue snapshot. Prices never come from the client: a line's
// price always follows from the catalogue handed in. There is no tax, service charge or discount:
// an order's discount is 0 and its total equals its subtotal.
//
// Every rule raises a PricingError at the first violation, in the order of the checks below;
// nothing is returned partly priced. Money bounds fail with the MoneyError of the money rules.
import { addMinor, multiplyMinor } from '../money.ts';
import { trimWhiteSpace } from '../text.ts';
import type { CatalogDto, ModifierGroupDto, ModifierOptionDto, ProductDto } from '../contracts/catalog.ts';

export const MIN_LINE_QUANTITY = 1;
export const MAX_LINE_QUANTITY = 99;

export type PricingErrorCode =
  | 'PRODUCT_NOT_FOUND'
  | 'PRODUCT_UNAVAILABLE'
  | 'VARIANT_NOT_FOUND'
  | 'MODIFIER_GROUP_NOT_ATTACHED'
  | 'MODIFIER_OPTION_NOT_FOUND'
  | 'MODIFIER_OPTION_UNAVAILABLE'
  | 'MODIFIER_OPTION_DUPLICATE'
  | 'MODIFIER_MIN_NOT_MET'
  | 'MODIFIER_MAX_EXCEEDED'
  | 'QUANTITY_OUT_OF_RANGE'
  | 'CATALOG_STALE';

export class PricingError extends Error {
  override readonly name = 'PricingError';
  constructor(
    readonly code: PricingErrorCode,
    message: string,
    readonly details?: unknown,
  ) {
    super(message);
  }
}

export interface LineSelection {
  productId: string;
  variantId: string;
  optionIds: readonly string[];
  quantity: number;
  notes?: string | undefined;
  batchNumber?: number | undefined;
}

export interface PricedModifier {
  groupId: string;
  groupName: string;
  optionId: string;
  optionName: string;
  priceMinor: number;
}

export interface PricedLine {
  key: string;
  productId: string;
  productName: string;
  variantId: string;
  variantName: string;
  variantPriceMinor: number;
  modifiers: PricedModifier[];
  unitPriceMinor: number;
  quantity: number;
  lineTotalMinor: number;
  notes: string;
  batchNumber: number;
  status: 'active' | 'cancelled';
}

export interface OrderTotals {
  subtotalMinor: number;
  discountMinor: number;
  totalMinor: number;
}

export interface LineKeyInput {
  productId: string;
  variantId: string;
  optionIds: readonly string[];
  notes?: string | undefined;
  batchNumber?: number | undefined;
}

// Code-unit order, so the key is the same on every platform and locale.
const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function lineKey(input: LineKeyInput): string {
  const options = [...input.optionIds].sort(byCodeUnits).join(',');
  const batch = input.batchNumber ?? 1;
  const notes = trimWhiteSpace(input.notes ?? '');
  return `${input.productId}|${input.variantId}|${options}|${batch}|${notes}`;
}

export interface ResolvedOption {
  group: ModifierGroupDto;
  option: ModifierOptionDto;
}

export function validateModifierSelection(
  product: Pick<ProductDto, 'id' | 'modifier_group_ids'>,
  groupsById: ReadonlyMap<string, ModifierGroupDto>,
  optionIds: readonly string[],
): ResolvedOption[] {
  const attached = product.modifier_group_ids
    .map((groupId) => groupsById.get(groupId))
    .filter((group): group is ModifierGroupDto => group !== undefined && group.active);
  const lookup = new Map<string, ResolvedOption>();
  for (const group of attached) {
    for (const option of group.options) {
      if (option.active) lookup.set(option.id, { group, option });
    }
  }
  const attachedIds = new Set(product.modifier_group_ids);

  const seen = new Set<string>();
  const counts = new Map<string, number>();
  const resolved: ResolvedOption[] = [];
  for (const optionId of optionIds) {
    if (seen.has(optionId)) {
      throw new PricingError('MODIFIER_OPTION_DUPLICATE', `Duplicate modifier option ${optionId}`);
    }
    seen.add(optionId);
    const pair = lookup.get(optionId);
    if (!pair) {
      const inUnattachedGroup = [...groupsById.values()].some(
        (group) => !attachedIds.has(group.id) && group.options.some((option) => option.id === optionId),
      );
      if (inUnattachedGroup) {
        throw new PricingError('MODIFIER_GROUP_NOT_ATTACHED', `Modifier option ${optionId} belongs to an unattached group`);
      }
      throw new PricingError('MODIFIER_OPTION_NOT_FOUND', `Modifier option ${optionId} not found`);
    }
    if (!pair.option.available) {
      throw new PricingError('MODIFIER_OPTION_UNAVAILABLE', `Modifier option ${pair.option.name} is unavailable`);
    }
    counts.set(pair.group.id, (counts.get(pair.group.id) ?? 0) + 1);
    resolved.push(pair);
  }

  for (const group of attached) {
    const chosen = counts.get(group.id) ?? 0;
    if (chosen < group.min_select) {
      throw new PricingError(
        'MODIFIER_MIN_NOT_MET',
        `Modifier group ${group.name} requires at least ${group.min_select} selection(s)`,
      );
    }
    if (chosen > group.max_select) {
      throw new PricingError(
        'MODIFIER_MAX_EXCEEDED',
        `Modifier group ${group.name} allows at most ${group.max_select} selection(s)`,
      );
    }
  }
  return resolved;
}

const isLineQuantity = (quantity: number) =>
  Number.isInteger(quantity) && quantity >= MIN_LINE_QUANTITY && quantity <= MAX_LINE_QUANTITY;

type PricingCatalog = Pick<CatalogDto, 'products' | 'modifier_groups'>;

export function priceLine(catalog: PricingCatalog, selection: LineSelection): PricedLine {
  if (!isLineQuantity(selection.quantity)) {
    throw new PricingError(
      'QUANTITY_OUT_OF_RANGE',
      `Quantity must be an integer between ${MIN_LINE_QUANTITY} and ${MAX_LINE_QUANTITY}`,
    );
  }
  const product = catalog.products.find((p) => p.id === selection.productId && p.active);
  if (!product) throw new PricingError('PRODUCT_NOT_FOUND', `Product ${selection.productId} not found`);
  if (!product.available) throw new PricingError('PRODUCT_UNAVAILABLE', `Product ${product.name} is unavailable`);
  const variant = product.variants.find((v) => v.id === selection.variantId && v.active);
  if (!variant) throw new PricingError('VARIANT_NOT_FOUND', `Variant ${selection.variantId} not found`);

  const groupsById = new Map(catalog.modifier_groups.map((group) => [group.id, group]));
  const modifiers: PricedModifier[] = validateModifierSelection(product, groupsById, selection.optionIds)
    .map(({ group, option }) => ({
      groupId: group.id,
      groupName: group.name,
      optionId: option.id,
      optionName: option.name,
      priceMinor: option.price_minor,
    }))
    .sort((a, b) => a.optionId.localeCompare(b.optionId));

  const unitPriceMinor = addMinor(variant.price_minor, ...modifiers.map((m) => m.priceMinor));
  const lineTotalMinor = multiplyMinor(unitPriceMinor, selection.quantity);
  const notes = trimWhiteSpace(selection.notes ?? '');
  const batchNumber = selection.batchNumber ?? 1;
  return {
    key: lineKey({
      productId: product.id,
      variantId: variant.id,
      optionIds: modifiers.map((m) => m.optionId),
      notes,
      batchNumber,
    }),
    productId: product.id,
    productName: product.name,
    variantId: variant.id,
    variantName: variant.name,
    variantPriceMinor: variant.price_minor,
    modifiers,
    unitPriceMinor,
    quantity: selection.quantity,
    lineTotalMinor,
    notes,
    batchNumber,
    status: 'active',
  };
}

export function mergeLines(lines: readonly PricedLine[]): PricedLine[] {
  const merged: PricedLine[] = [];
  const positions = new Map<string, number>();
  for (const line of lines) {
    if (line.status !== 'active') {
      merged.push(line);
      continue;
    }
    const position = positions.get(line.key);
    if (position === undefined) {
      positions.set(line.key, merged.length);
      merged.push({ ...line, modifiers: [...line.modifiers] });
      continue;
    }
    const earlier = merged[position]!;
    const quantity = earlier.quantity + line.quantity;
    if (quantity > MAX_LINE_QUANTITY) {
      throw new PricingError('QUANTITY_OUT_OF_RANGE', `Merged quantity exceeds maximum (${MAX_LINE_QUANTITY})`);
    }
    merged[position] = { ...earlier, quantity, lineTotalMinor: multiplyMinor(earlier.unitPriceMinor, quantity) };
  }
  return merged;
}

// Recomputed from unit price and quantity, never read from lineTotalMinor.
export function orderTotals(lines: readonly PricedLine[]): OrderTotals {
  const subtotalMinor = addMinor(
    ...lines.filter((line) => line.status === 'active').map((line) => multiplyMinor(line.unitPriceMinor, line.quantity)),
  );
  return { subtotalMinor, discountMinor: 0, totalMinor: subtotalMinor };
}

export function assertCatalogFresh(clientVersion: number, serverVersion: number): void {
  if (clientVersion === serverVersion) return;
  throw new PricingError(
    'CATALOG_STALE',
    `Catalog version mismatch (client ${clientVersion}, server ${serverVersion})`,
    { client_version: clientVersion, server_version: serverVersion },
  );
}
