import { memo, startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { ProductDto } from '@morvat/domain/contracts/catalog';
import { findMenuImage } from '@morvat/domain/contracts/menu-library';
import { Button } from '../../../components/Button';
import { EmptyState } from '../../../components/EmptyState';
import { Icon } from '../../../components/Icon';
import { moneyOrDash } from '../../../lib/money-display';
import type { CatalogEntry } from '../catalog-view';
import { monogramLetter, monogramTone } from '../monogram';
import { tileOrder } from '../tile-order';
import { ProductPhoto } from './ProductPhoto';

export interface ProductGridProps {
  /** The tiles to show, in the order to show them. */
  entries: readonly CatalogEntry[];
  /**
   * Every entry of the catalogue (`entries` is drawn from it). Tiles that the filter leaves out stay
   * mounted, hidden, where they stood (tile-order.ts): a keystroke then hides, shows and moves tiles
   * instead of building them again.
   */
  allEntries?: readonly CatalogEntry[];
  qtyByProduct: ReadonlyMap<string, number>;
  qtyByVariant: ReadonlyMap<string, number>;
  onSelect: (product: ProductDto) => void;
  onAddSize: (product: ProductDto, variantId: string) => void;
  hasProducts: boolean;
  onResetFilters: () => void;
}

interface ProductTileProps {
  entry: CatalogEntry;
  /** The tile's root element, for the hidden flag that TileSlot sets on it. */
  rootRef: RefObject<HTMLElement | null>;
  /** Pieces of the product in the cart. */
  quantity: number;
  /** "variantId:qty" pairs of the sizes in the cart, joined with ",": compared by value by the memo. */
  sizeQuantities: string;
  onSelect: (product: ProductDto) => void;
  onAddSize: (product: ProductDto, variantId: string) => void;
}

function sizeQuantitiesOf(entry: CatalogEntry, qtyByVariant: ReadonlyMap<string, number>): string {
  if (entry.tileSizes.length === 0) return '';
  const pairs: string[] = [];
  for (const size of entry.tileSizes) {
    const quantity = qtyByVariant.get(size.id);
    if (quantity) pairs.push(`${size.id}:${quantity}`);
  }
  return pairs.join(',');
}

function parseSizeQuantities(text: string): Map<string, number> {
  const map = new Map<string, number>();
  if (text === '') return map;
  for (const pair of text.split(',')) {
    const at = pair.lastIndexOf(':');
    map.set(pair.slice(0, at), Number(pair.slice(at + 1)));
  }
  return map;
}

/** The photo, or the coloured letter block of the product's tone. */
function TileVisual({ product }: { product: ProductDto }) {
  if (findMenuImage(product.image_key) !== undefined) {
    return <ProductPhoto imageKey={product.image_key} className="picture" />;
  }
  const tone = monogramTone(product.id);
  const colours: CSSProperties = { background: `var(--tile-${tone}-bg)`, color: `var(--tile-${tone}-fg)` };
  return (
    <span className="product-fill" aria-hidden="true" style={colours}>
      {monogramLetter(product.name)}
    </span>
  );
}

/** Created anew for every number, so its pop plays again. */
function QtyBadge({ quantity }: { quantity: number }) {
  return (
    <span className="qty-badge" aria-hidden="true" dir="ltr">
      ×{quantity}
    </span>
  );
}

const ProductTile = memo(function ProductTile({ entry, rootRef, quantity, sizeQuantities, onSelect, onAddSize }: ProductTileProps) {
  const { product, subtitle } = entry;
  const name = product.name;
  const hasPhoto = findMenuImage(product.image_key) !== undefined;
  const classes = ['product'];
  if (entry.tileSizes.length > 0) classes.push('has-sizes');
  if (quantity > 0) classes.push('in-order');
  if (!hasPhoto) classes.push('no-photo');
  const subtitleText = subtitle === null ? '' : ` (${subtitle})`;
  const badge = quantity > 0 ? <QtyBadge key={quantity} quantity={quantity} /> : null;

  if (entry.tileSizes.length === 0) {
    const label = (quantity > 0 ? `${name}، ${quantity} في الطلب الحالي` : name) + subtitleText;
    return (
      <button
        ref={rootRef as RefObject<HTMLButtonElement | null>}
        type="button"
        className={classes.join(' ')}
        aria-label={label}
        onClick={() => onSelect(product)}
      >
        <TileVisual product={product} />
        {badge}
        <span className="product-body">
          <span className="product-name">{name}</span>
          {subtitle !== null && <span className="product-sub">{subtitle}</span>}
          <span className="product-price">
            {entry.hasPriceRange && 'من '}
            <bdi>{moneyOrDash(entry.fromPriceMinor)}</bdi>
          </span>
        </span>
      </button>
    );
  }

  const inCart = parseSizeQuantities(sizeQuantities);
  const mainLabel = `${name}${subtitleText}، ${entry.hasExtras ? 'إضافات وملاحظات' : 'كمية وملاحظة'}`;
  return (
    <div ref={rootRef as RefObject<HTMLDivElement | null>} className={classes.join(' ')} role="group" aria-label={name}>
      <button type="button" className="product-main" aria-label={mainLabel} onClick={() => onSelect(product)}>
        <TileVisual product={product} />
        {badge}
        <span className="product-body">
          <span className="product-name">{name}</span>
          {subtitle !== null && <span className="product-sub">{subtitle}</span>}
          {entry.hasExtras && (
            <span className="product-more">
              <Icon name="plus" />
              إضافات
            </span>
          )}
        </span>
      </button>
      <div className={`sizes n${entry.tileSizes.length}`}>
        {entry.tileSizes.map((size) => {
          const sizeQuantity = inCart.get(size.id) ?? 0;
          const price = moneyOrDash(size.price_minor);
          const label = `${name} ${size.name}، ${price}${sizeQuantity > 0 ? `، ${sizeQuantity} في الطلب` : ''}`;
          return (
            <button
              key={size.id}
              type="button"
              className={sizeQuantity > 0 ? 'size in-order' : 'size'}
              aria-label={label}
              onClick={() => onAddSize(product, size.id)}
            >
              <span className="size-name">{size.name}</span>
              <bdi className="size-price">{price}</bdi>
              {sizeQuantity > 0 && (
                <span key={sizeQuantity} className="size-qty" aria-hidden="true">
                  {sizeQuantity}
                </span>
              )}
            </button>
          );
        })}
      </div>
    </div>
  );
});

const entryKey = (entry: CatalogEntry) => entry.product.id;

/**
 * Tiles built in the first render; the rest follow at once in a render of low priority, so the
 * screen shows a usable menu (and takes taps) before a long menu has been built whole.
 */
export const FIRST_TILES = 48;

type TileSlotProps = Omit<ProductTileProps, 'rootRef'> & { hidden: boolean };

/**
 * Shows or hides a tile without rendering it again: a keystroke that filters the menu changes
 * the hidden flag of many tiles, and only the flag goes to the DOM.
 */
const TileSlot = memo(function TileSlot({ hidden, ...tile }: TileSlotProps) {
  const rootRef = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (rootRef.current) rootRef.current.hidden = hidden;
  }, [hidden]);
  return <ProductTile rootRef={rootRef} {...tile} />;
});

export const ProductGrid = memo(function ProductGrid({
  entries,
  allEntries = entries,
  qtyByProduct,
  qtyByVariant,
  onSelect,
  onAddSize,
  hasProducts,
  onResetFilters,
}: ProductGridProps) {
  const [limit, setLimit] = useState(FIRST_TILES);
  const total = allEntries.length;
  useEffect(() => {
    if (limit < total) startTransition(() => setLimit(Number.POSITIVE_INFINITY));
  }, [limit, total]);
  // The order the document holds, as committed (a render left unfinished does not count).
  const committedOrder = useRef<readonly string[]>([]);
  const ordered = useMemo(
    () => tileOrder(committedOrder.current, allEntries, entries, entryKey),
    [allEntries, entries],
  );
  useLayoutEffect(() => {
    committedOrder.current = ordered.map(entryKey);
  }, [ordered]);
  const shown = new Set(entries);
  const tile = (entry: CatalogEntry, hidden: boolean) => (
    <TileSlot
      key={entry.product.id}
      entry={entry}
      hidden={hidden}
      quantity={qtyByProduct.get(entry.product.id) ?? 0}
      sizeQuantities={sizeQuantitiesOf(entry, qtyByVariant)}
      onSelect={onSelect}
      onAddSize={onAddSize}
    />
  );
  return (
    <div className="grid">
      {entries.length === 0 &&
        (hasProducts ? (
          <EmptyState
            boxed
            icon={<Icon name="search" />}
            title="مفيش أصناف مطابقة"
            body="جرّب اسم تاني أو امسح الفلتر."
            action={<Button onClick={onResetFilters}>امسح البحث والفلتر</Button>}
          />
        ) : (
          <EmptyState boxed icon={<Icon name="search" />} title="المنيو فاضي" body="أضف أصناف من لوحة المالك › المنيو." />
        ))}
      {/* One list, so a tile that moves between shown and hidden keeps its element. */}
      {ordered.slice(0, limit).map((entry) => tile(entry, !shown.has(entry)))}
    </div>
  );
});
