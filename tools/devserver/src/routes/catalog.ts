// The branch's menu as the POS reads it.
import type { DevState } from '../state.ts';

export function catalogDto(state: DevState) {
  const { branch, cafe, categories, products, branch: { created_at: stamp } } = state.seed;
  return {
    catalog_version: 1,
    categories: categories.map((c) => ({
      id: c.id, branch_id: branch.id, cafe_id: cafe.id, name: c.name, sort_order: c.sort_order,
      active: true, version: 1, created_at: stamp, updated_at: stamp,
    })),
    products: products.map((p, i) => ({
      id: p.id, branch_id: branch.id, cafe_id: cafe.id, category_id: categories[p.category]?.id ?? null,
      name: p.name, name_en: p.name_en, description: null, description_en: null, sort_order: i,
      active: true, available: true, image_key: p.image_key, version: 1,
      variants: p.variants.map((v, j) => ({
        id: v.id, product_id: p.id, name: v.name, price_minor: v.price_minor, sort_order: j, active: true,
      })),
      modifier_group_ids: [],
      created_at: stamp, updated_at: stamp,
    })),
    modifier_groups: [],
  };
}
