import { useCallback, useDeferredValue, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import type { CatalogDto, ProductDto } from '@morvat/domain/contracts/catalog';
import {
  ALL_CATEGORIES,
  buildCatalogEntries,
  filterCatalogEntries,
  requiredGroupIdsOf,
  type CatalogEntry,
} from '../catalog-view';
import { CategoryChips } from './CategoryChips';
import { ProductGrid } from './ProductGrid';
import { SearchBar } from './SearchBar';

export interface CatalogPanelProps {
  catalog: CatalogDto | null;
  qtyByProduct: ReadonlyMap<string, number>;
  qtyByVariant: ReadonlyMap<string, number>;
  onSelectProduct: (product: ProductDto) => void;
  onAddSize: (product: ProductDto, variantId: string) => void;
  /** Banners above the filters (the page's warning that no shift is open). */
  notices?: ReactNode;
}

const NO_ENTRIES: readonly CatalogEntry[] = Object.freeze([]);
const NO_CATEGORIES: CatalogDto['categories'] = [];

/** The previous list object while the new one holds the very same entries in the same order. */
export function useStableList<T>(list: readonly T[]): readonly T[] {
  const previous = useRef(list);
  const current = previous.current;
  if (current !== list && (current.length !== list.length || current.some((item, i) => item !== list[i]))) {
    previous.current = list;
  }
  return previous.current;
}

/** "/" focuses the search from anywhere on the page except where it is typed as text or in a dialog. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('dialog, [role="dialog"]')) return true;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) {
    return true;
  }
  return target.closest('[contenteditable="true"]') !== null;
}

export function CatalogPanel({ catalog, qtyByProduct, qtyByVariant, onSelectProduct, onAddSize, notices }: CatalogPanelProps) {
  const [query, setQuery] = useState('');
  const [categoryId, setCategoryId] = useState(ALL_CATEGORIES);
  const deferredQuery = useDeferredValue(query);
  const inputRef = useRef<HTMLInputElement>(null);
  const headingId = useId();

  const entries = useMemo(
    () => (catalog ? buildCatalogEntries(catalog.products, requiredGroupIdsOf(catalog)) : NO_ENTRIES),
    [catalog],
  );
  const filtered = useStableList(
    useMemo(() => filterCatalogEntries(entries, categoryId, deferredQuery), [entries, categoryId, deferredQuery]),
  );

  const title =
    categoryId === ALL_CATEGORIES
      ? 'المنيو'
      : (catalog?.categories.find((category) => category.id === categoryId)?.name ?? 'المنيو');

  useEffect(() => {
    function onKeyDown(event: KeyboardEvent) {
      if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
      if (isTypingTarget(event.target)) return;
      event.preventDefault();
      inputRef.current?.focus();
    }
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);

  // The current text, not the deferred copy: Enter takes what the cashier has typed.
  const queryRef = useRef(query);
  queryRef.current = query;
  const onSubmit = useCallback(() => {
    const first = filterCatalogEntries(entries, categoryId, queryRef.current)[0];
    if (!first) return;
    onSelectProduct(first.product);
    setQuery('');
  }, [entries, categoryId, onSelectProduct]);

  const resetFilters = useCallback(() => {
    setQuery('');
    setCategoryId(ALL_CATEGORIES);
  }, []);

  return (
    <section className="catalog" aria-labelledby={headingId}>
      <h2 id={headingId} className="visually-hidden">
        الكاشير
      </h2>
      {notices ? <div className="pos-notices">{notices}</div> : null}
      <div className="filters">
        <SearchBar value={query} onChange={setQuery} onSubmit={onSubmit} inputRef={inputRef} />
        <CategoryChips categories={catalog?.categories ?? NO_CATEGORIES} selectedId={categoryId} onSelect={setCategoryId} />
      </div>
      <div className="headrow">
        <h2>{title}</h2>
        <small role="status">
          <bdi>{filtered.length}</bdi> من الأصناف
        </small>
      </div>
      <ProductGrid
        entries={filtered}
        allEntries={entries}
        qtyByProduct={qtyByProduct}
        qtyByVariant={qtyByVariant}
        onSelect={onSelectProduct}
        onAddSize={onAddSize}
        hasProducts={(catalog?.products.length ?? 0) > 0}
        onResetFilters={resetFilters}
      />
    </section>
  );
}
