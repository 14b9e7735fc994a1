import { memo } from 'react';
import type { CategoryDto } from '@morvat/domain/contracts/catalog';
import { Icon } from '../../../components/Icon';
import { ALL_CATEGORIES } from '../catalog-view';

export interface CategoryChipsProps {
  categories: readonly CategoryDto[];
  selectedId: string;
  onSelect: (id: string) => void;
}

export const CategoryChips = memo(function CategoryChips({ categories, selectedId, onSelect }: CategoryChipsProps) {
  const all = selectedId === ALL_CATEGORIES;
  return (
    <div className="chips" role="group" aria-label="أقسام المنيو">
      <button type="button" className={all ? 'chip on' : 'chip'} aria-pressed={all} onClick={() => onSelect(ALL_CATEGORIES)}>
        <Icon name="grid" />
        الكل
      </button>
      {categories.map((category) => {
        const on = category.id === selectedId;
        return (
          <button
            key={category.id}
            type="button"
            className={on ? 'chip on' : 'chip'}
            aria-pressed={on}
            onClick={() => onSelect(category.id)}
          >
            {category.name}
          </button>
        );
      })}
    </div>
  );
});
