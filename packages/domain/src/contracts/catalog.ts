// A branch's menu as the back end keeps and sends it, and the owner's menu commands.
import { z } from 'zod';
import { normalizeName } from '../text.ts';
import {
  allDifferent,
  commandId,
  displayName,
  idsAreUnique,
  integer,
  intRange,
  nameChecks,
  positiveInteger,
  sortOrder,
  text,
  uuid,
} from './common.ts';
import { isMenuLibraryKey } from './menu-library.ts';

export const CATEGORY_NAME_MAX = 60;
export const PRODUCT_NAME_MAX = 80;
export const PRODUCT_DESCRIPTION_MAX = 280;
export const VARIANT_NAME_MAX = 40;
export const MODIFIER_GROUP_NAME_MAX = 60;
export const MODIFIER_OPTION_NAME_MAX = 60;
export const PRODUCT_VARIANTS_MAX = 20;
export const PRICE_MINOR_MAX = 1_000_000_000;
const MODIFIER_GROUP_IDS_MAX = 20;
const SELECT_MAX = 50;
const OPTIONS_MAX = 50;

export const priceMinor = z
  .number()
  .refine(Number.isSafeInteger, 'price_minor must be an integer (piastres)')
  .refine((v) => v >= 0, 'price_minor must be >= 0')
  .refine((v) => v <= PRICE_MINOR_MAX, 'price_minor exceeds maximum');

// A variant name may be empty: the receipt then shows the product name alone.
export const variantName = z.string().transform(normalizeName).pipe(nameChecks(0, VARIANT_NAME_MAX));

export const modifierGroupIds = z
  .array(uuid())
  .max(MODIFIER_GROUP_IDS_MAX)
  .refine(allDifferent, 'modifier_group_ids must not repeat a group');

export const menuImageKey = z.string().refine(isMenuLibraryKey, 'Unknown menu library image');

export const CreateCategoryCommand = z.object({
  command_id: commandId,
  name: displayName(1, CATEGORY_NAME_MAX),
  sort_order: sortOrder.default(0),
});

export const UpdateCategoryCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  name: displayName(1, CATEGORY_NAME_MAX).optional(),
  sort_order: sortOrder.optional(),
  active: z.boolean().optional(),
});

export const VariantInput = z.object({
  id: uuid().optional(),
  name: variantName,
  price_minor: priceMinor,
  sort_order: sortOrder.default(0),
  active: z.boolean().default(true),
});

// For an existing variant a field left out keeps its stored value, so nothing defaults here.
export const VariantUpdateInput = z.object({
  id: uuid().optional(),
  name: variantName,
  price_minor: priceMinor,
  sort_order: sortOrder.optional(),
  active: z.boolean().optional(),
});

export const CreateProductCommand = z.object({
  command_id: commandId,
  category_id: uuid().nullable().default(null),
  name: displayName(1, PRODUCT_NAME_MAX),
  name_en: displayName(1, PRODUCT_NAME_MAX).nullable().optional(),
  description: displayName(1, PRODUCT_DESCRIPTION_MAX).nullable().optional(),
  description_en: displayName(1, PRODUCT_DESCRIPTION_MAX).nullable().optional(),
  image_key: menuImageKey.nullable().optional(),
  sort_order: sortOrder.default(0),
  variants: z
    .array(VariantInput)
    .min(1)
    .max(PRODUCT_VARIANTS_MAX)
    .refine(idsAreUnique, 'variant ids must not repeat')
    .refine((variants) => variants.some((v) => v.active), 'at least one variant must be active'),
  modifier_group_ids: modifierGroupIds.default([]),
});

export const UpdateProductCommand = z.object({
  command_id: commandId,
  expected_version: positiveInteger(),
  category_id: uuid().nullable().optional(),
  name: displayName(1, PRODUCT_NAME_MAX).optional(),
  name_en: displayName(1, PRODUCT_NAME_MAX).nullable().optional(),
  description: displayName(1, PRODUCT_DESCRIPTION_MAX).nullable().optional(),
  description_en: displayName(1, PRODUCT_DESCRIPTION_MAX).nullable().optional(),
  image_key: menuImageKey.nullable().optional(),
  sort_order: sortOrder.optional(),
  active: z.boolean().optional(),
  variants: z
    .array(VariantUpdateInput)
    .min(1)
    .max(PRODUCT_VARIANTS_MAX)
    .refine(idsAreUnique, 'variant ids must not repeat')
    .optional(),
  modifier_group_ids: modifierGroupIds.optional(),
});

export const SetAvailabilityCommand = z.object({
  command_id: commandId,
  available: z.boolean(),
});

export const ModifierOptionInput = z.object({
  id: uuid().optional(),
  name: displayName(1, MODIFIER_OPTION_NAME_MAX),
  price_minor: priceMinor,
  sort_order: sortOrder.default(0),
  active: z.boolean().default(true),
  available: z.boolean().default(true),
});

export const ModifierOptionUpdateInput = z.object({
  id: uuid().optional(),
  name: displayName(1, MODIFIER_OPTION_NAME_MAX),
  price_minor: priceMinor,
  sort_order: sortOrder.optional(),
  active: z.boolean().optional(),
  available: z.boolean().optional(),
});

const MAX_BELOW_MIN = 'max_select must be >= min_select';

export const CreateModifierGroupCommand = z
  .object({
    command_id: commandId,
    name: displayName(1, MODIFIER_GROUP_NAME_MAX),
    min_select: intRange(0, SELECT_MAX),
    max_select: intRange(1, SELECT_MAX),
    sort_order: sortOrder.default(0),
    options: z
      .array(ModifierOptionInput)
      .min(1)
      .max(OPTIONS_MAX)
      .refine(idsAreUnique, 'option ids must not repeat'),
  })
  .superRefine((group, ctx) => {
    if (group.max_select < group.min_select) {
      ctx.addIssue({ code: 'custom', message: MAX_BELOW_MIN, path: ['max_select'] });
    }
    const activeOptions = group.options.filter((option) => option.active !== false).length;
    if (activeOptions < group.min_select) {
      ctx.addIssue({
        code: 'custom',
        message: 'min_select cannot exceed the number of active options',
        path: ['min_select'],
      });
    }
  });

// The stored min_select is not known here: the rule applies only when both ends are sent.
export const UpdateModifierGroupCommand = z
  .object({
    command_id: commandId,
    expected_version: positiveInteger(),
    name: displayName(1, MODIFIER_GROUP_NAME_MAX).optional(),
    min_select: intRange(0, SELECT_MAX).optional(),
    max_select: intRange(1, SELECT_MAX).optional(),
    sort_order: sortOrder.optional(),
    active: z.boolean().optional(),
    options: z
      .array(ModifierOptionUpdateInput)
      .min(1)
      .max(OPTIONS_MAX)
      .refine(idsAreUnique, 'option ids must not repeat')
      .optional(),
  })
  .superRefine((group, ctx) => {
    if (group.min_select !== undefined && group.max_select !== undefined && group.max_select < group.min_select) {
      ctx.addIssue({ code: 'custom', message: MAX_BELOW_MIN, path: ['max_select'] });
    }
  });

export type CreateProductCommand = z.infer<typeof CreateProductCommand>;
export type UpdateProductCommand = z.infer<typeof UpdateProductCommand>;
export type CreateModifierGroupCommand = z.infer<typeof CreateModifierGroupCommand>;
export type UpdateModifierGroupCommand = z.infer<typeof UpdateModifierGroupCommand>;
export type SetAvailabilityCommand = z.infer<typeof SetAvailabilityCommand>;

// Results: what the back end answers. Described as schemas too, so the back end and tests can check
// what they produce; the POS reads them without validating on arrival.
export const CategoryDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  name: z.string(),
  sort_order: integer(),
  active: z.boolean(),
  version: integer(),
  created_at: z.string(),
  updated_at: z.string(),
});

export const ProductVariantDto = z.object({
  id: z.string(),
  product_id: z.string(),
  name: z.string(),
  price_minor: integer(),
  sort_order: integer(),
  active: z.boolean(),
});

export const ProductDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  category_id: z.string().nullable(),
  name: z.string(),
  name_en: z.string().nullable().optional(),
  description: z.string().nullable().optional(),
  description_en: z.string().nullable().optional(),
  sort_order: integer(),
  active: z.boolean(),
  available: z.boolean(),
  image_key: z.string().nullable(),
  version: integer(),
  variants: z.array(ProductVariantDto),
  modifier_group_ids: z.array(z.string()),
  created_at: z.string(),
  updated_at: z.string(),
});

export const ModifierOptionDto = z.object({
  id: z.string(),
  group_id: z.string(),
  name: z.string(),
  price_minor: integer(),
  sort_order: integer(),
  active: z.boolean(),
  available: z.boolean(),
});

export const ModifierGroupDto = z.object({
  id: z.string(),
  branch_id: z.string(),
  cafe_id: z.string(),
  name: z.string(),
  min_select: integer(),
  max_select: integer(),
  sort_order: integer(),
  active: z.boolean(),
  version: integer(),
  options: z.array(ModifierOptionDto),
  created_at: z.string(),
  updated_at: z.string(),
});

export const CatalogDto = z.object({
  catalog_version: integer(),
  categories: z.array(CategoryDto),
  products: z.array(ProductDto),
  modifier_groups: z.array(ModifierGroupDto),
});

export type CategoryDto = z.infer<typeof CategoryDto>;
export type ProductVariantDto = z.infer<typeof ProductVariantDto>;
export type ProductDto = z.infer<typeof ProductDto>;
export type ModifierOptionDto = z.infer<typeof ModifierOptionDto>;
export type ModifierGroupDto = z.infer<typeof ModifierGroupDto>;
export type CatalogDto = z.infer<typeof CatalogDto>;

// Menu import from CSV text (the owner's); the format itself is the back end's.
const CSV_TEXT_MAX = 60_000;

export const CsvMenuImportRowSchema = z.object({
  line_number: positiveInteger(),
  category_name: z.string(),
  product_name: z.string(),
  variant_name: z.string(),
  price_minor: intRange(0, PRICE_MINOR_MAX),
  available: z.boolean().default(true),
});
export type CsvMenuImportRow = z.infer<typeof CsvMenuImportRowSchema>;

export const CsvMenuImportRequest = z.object({ csv_text: text(1, CSV_TEXT_MAX) });
export const CsvMenuImportCommitCommand = z.object({ command_id: commandId, csv_text: text(1, CSV_TEXT_MAX) });
export const CsvMenuImportErrorDto = z.object({ line_number: integer(), message: z.string() });
export const CsvMenuImportPreviewDto = z.object({
  valid: z.boolean(),
  rows: z.array(CsvMenuImportRowSchema),
  errors: z.array(CsvMenuImportErrorDto),
  categories_count: integer(),
  products_count: integer(),
  variants_count: integer(),
});
