/**
 * The availability sheet: every product of the menu with its extras and a switch each, searchable
 * and filtered by category or to what is stopped. Switches move at once (useItemAvailability);
 * offline they are disabled and no undo is offered.
 */
import { useCallback, useMemo, useRef, useState } from 'react';
import type { CatalogDto, ModifierOptionDto } from '@morvat/domain/contracts/catalog';
import { Dialog } from '../../../components/Dialog.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { Skeleton } from '../../../components/Skeleton.tsx';
import { ALL_CATEGORIES } from '../catalog-view.ts';
import { useItemAvailability, type ItemAvailability } from '../hooks/useItemAvailability.ts';
import {
  buildAvailabilityRows,
  filterAvailabilityRows,
  type AvailabilityKind,
  type AvailabilityRow,
} from '../item-availability-view.ts';
import { CategoryChips } from './CategoryChips.tsx';
import { SearchBar } from './SearchBar.tsx';
import { UndoBar } from './UndoBar.tsx';

export interface ItemAvailabilitySheetProps {
  catalog: CatalogDto | null;
  online: boolean;
  refreshCatalog: () => Promise<void>;
  onClose: () => void;
}

export const OFFLINE_AVAILABILITY_WARNING = 'التفعيل والإيقاف محتاجين نت. اتصل بالنت وجرّب تاني — مفيش حاجة اتغيّرت.';
const NO_CATEGORIES: CatalogDto['categories'] = [];
const SKELETON_ROWS = 4;
const ignoreEnter = () => undefined;

export function ItemAvailabilitySheet({ catalog, online, refreshCatalog, onClose }: ItemAvailabilitySheetProps) {
  const availability = useItemAvailability({ catalog, online, refreshCatalog });
  const [query, setQuery] = useState('');
  const [categoryId, setCategoryId] = useState(ALL_CATEGORIES);
  const [onlyStopped, setOnlyStopped] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const inputRef = useRef<HTMLInputElement>(null);

  const rows = useMemo(() => (catalog ? buildAvailabilityRows(catalog) : []), [catalog]);
  const shown = useMemo(
    () => filterAvailabilityRows(rows, categoryId, query, onlyStopped),
    [rows, categoryId, query, onlyStopped],
  );
  const toggleExpanded = useCallback((productId: string) => {
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(productId)) next.add(productId);
      return next;
    });
  }, []);

  let body;
  if (!catalog) {
    body = (
      <div className="avail-loading stack" role="status" aria-live="polite">
        <span className="visually-hidden">بنحمّل الأصناف…</span>
        {Array.from({ length: SKELETON_ROWS }, (_, index) => (
          <Skeleton key={index} height="52px" />
        ))}
      </div>
    );
  } else if (rows.length === 0) {
    body = <p className="avail-note">لسه مفيش أصناف في المنيو</p>;
  } else {
    body = (
      <>
        <div className="filters">
          <SearchBar value={query} onChange={setQuery} onSubmit={ignoreEnter} inputRef={inputRef} />
          <div className="avail-filters">
            <button
              type="button"
              className={onlyStopped ? 'chip avail-filter on' : 'chip avail-filter'}
              aria-pressed={onlyStopped}
              onClick={() => setOnlyStopped((on) => !on)}
            >
              غير المتاح بس
            </button>
            <CategoryChips categories={catalog.categories ?? NO_CATEGORIES} selectedId={categoryId} onSelect={setCategoryId} />
          </div>
        </div>
        {shown.length === 0 ? (
          <p className="avail-note">{onlyStopped && query.trim() === '' ? 'كل الأصناف متاحة' : 'مفيش أصناف مطابقة'}</p>
        ) : (
          <ul className="avail-list" aria-label="الأصناف">
            {shown.map((row) => (
              <AvailabilityItem
                key={row.product.id}
                row={row}
                expanded={expanded.has(row.product.id)}
                online={online}
                availability={availability}
                onToggleExpanded={toggleExpanded}
              />
            ))}
          </ul>
        )}
      </>
    );
  }

  const { undo } = availability;
  return (
    <Dialog open onClose={onClose} title="الأصناف المتاحة" wide>
      <div className="pos-dialog pos-dialog-wide item-availability stack">
        {!online && <Notice tone="warning">{OFFLINE_AVAILABILITY_WARNING}</Notice>}
        {availability.error ? <Notice tone="error">{availability.error}</Notice> : null}
        {body}
        <UndoBar
          text={online ? (undo?.text ?? null) : null}
          stamp={undo?.stamp ?? 0}
          icon="check"
          onUndo={availability.handleUndo}
          onExpire={availability.clearUndo}
        />
      </div>
    </Dialog>
  );
}

interface AvailabilityItemProps {
  row: AvailabilityRow;
  expanded: boolean;
  online: boolean;
  availability: ItemAvailability;
  onToggleExpanded: (productId: string) => void;
}

function AvailabilityItem({
  row,
  expanded,
  online,
  availability,
  onToggleExpanded,
}: AvailabilityItemProps) {
  const { product, options } = row;
  const productOn = availability.availableOf('product', product.id, product.available);
  const optionOn = (option: ModifierOptionDto) => availability.availableOf('option', option.id, option.available);
  const stoppedExtras = options.filter((option) => !optionOn(option)).length;
  const listId = `avail-options-${product.id}`;
  return (
    <li className="avail-item">
      <div className="avail-row">
        <span className="avail-row__name">{product.name}</span>
        {!productOn && <span className="avail-chip">غير متاح</span>}
        {options.length > 0 && (
          <button
            type="button"
            className="avail-expand"
            aria-expanded={expanded}
            aria-controls={expanded ? listId : undefined}
            onClick={() => onToggleExpanded(product.id)}
          >
            الإضافات <bdi>{options.length}</bdi>
            {stoppedExtras > 0 && (
              <span className="avail-chip">
                <bdi>{stoppedExtras}</bdi> غير متاح
              </span>
            )}
            <Icon name={expanded ? 'close' : 'plus'} />
          </button>
        )}
        <AvailabilitySwitch kind="product" id={product.id} name={product.name} on={productOn} online={online} availability={availability} />
      </div>
      {expanded && options.length > 0 && (
        <ul id={listId} className="avail-options" aria-label={`إضافات ${product.name}`}>
          {options.map((option) => {
            const on = optionOn(option);
            return (
              <li key={option.id} className="avail-row">
                <span className="avail-row__name">{option.name}</span>
                {!on && <span className="avail-chip">غير متاح</span>}
                <AvailabilitySwitch kind="option" id={option.id} name={option.name} on={on} online={online} availability={availability} />
              </li>
            );
          })}
        </ul>
      )}
    </li>
  );
}

interface AvailabilitySwitchProps {
  kind: AvailabilityKind;
  id: string;
  name: string;
  on: boolean;
  online: boolean;
  availability: ItemAvailability;
}

function AvailabilitySwitch({ kind, id, name, on, online, availability }: AvailabilitySwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className="avail-switch"
      aria-checked={on}
      aria-label={on ? `أوقف «${name}»` : `فعّل «${name}»`}
      disabled={!online || availability.isBusy(kind, id)}
      onClick={() => availability.toggle(kind, id, name, on)}
    >
      <span className="avail-switch__thumb" aria-hidden="true" />
    </button>
  );
}
