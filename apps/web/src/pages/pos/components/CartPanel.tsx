import { memo, useId } from 'react';
import { MAX_LINE_QUANTITY } from '@morvat/domain/orders/pricing';
import { Button } from '../../../components/Button';
import { EmptyState } from '../../../components/EmptyState';
import { Icon } from '../../../components/Icon';
import { moneyOrDash } from '../../../lib/money-display';
import { multiplyMinor } from '@morvat/domain/money';
import type { Cart, CartItem } from '../cart';
import { activeVariants } from '../options';
import type { ServiceMode } from '../pos-shared';

export interface CartPanelProps {
  items: Cart;
  totalMinor: number;
  count: number;
  optionNames: ReadonlyMap<string, string>;
  serviceMode: ServiceMode;
  roomLabel: string;
  hasTables: boolean;
  selectedTableLabel: string | null;
  tableSelected: boolean;
  busy: boolean;
  onIncrement: (key: string) => void;
  onDecrement: (key: string) => void;
  onRemove: (key: string) => void;
  onEdit: (key: string) => void;
  onClear: () => void;
  onConfirm: () => void;
  onServiceModeChange: (mode: ServiceMode) => void;
  onPickTable: () => void;
  onBackToMenu: () => void;
}

/** The size (when the product has several) and the options' names in the line's order. */
export function lineDetail(item: CartItem, optionNames: ReadonlyMap<string, string>): string {
  const parts: string[] = [];
  if (activeVariants(item.product).length > 1) parts.push(item.variantName);
  for (const id of item.optionIds) {
    const name = optionNames.get(id);
    if (name !== undefined) parts.push(name);
  }
  return parts.filter((part) => part !== '').join(' · ');
}

function lineTotalText(item: CartItem): string {
  try {
    return moneyOrDash(multiplyMinor(item.unitTotalMinor, item.quantity));
  } catch {
    return '—';
  }
}

interface CartLineProps {
  item: CartItem;
  detail: string;
  onIncrement: (key: string) => void;
  onDecrement: (key: string) => void;
  onRemove: (key: string) => void;
  onEdit: (key: string) => void;
}

/** One line; the reducer keeps an untouched line's object, so only a changed line re-renders. */
const CartLine = memo(function CartLine({ item, detail, onIncrement, onDecrement, onRemove, onEdit }: CartLineProps) {
  const { key, quantity } = item;
  const name = item.product.name;
  return (
    <li className="line-item">
      <button
        type="button"
        className="line-info line-edit"
        aria-label={detail === '' ? `عدّل ${name}` : `عدّل ${name} (${detail})`}
        onClick={() => onEdit(key)}
      >
        <span className="line-name">{name}</span>
        {detail !== '' && <span className="line-detail">{detail}</span>}
        {item.note !== null && <span className="line-note">«{item.note}»</span>}
      </button>
      <div className="line-act">
        <div className="stepper">
          {quantity > 1 ? (
            <button type="button" aria-label={`قلل كمية ${name}`} onClick={() => onDecrement(key)}>
              −
            </button>
          ) : (
            <button type="button" className="is-remove" aria-label={`احذف ${name}`} onClick={() => onRemove(key)}>
              <Icon name="trash" />
            </button>
          )}
          <output aria-label="الكمية">{quantity}</output>
          <button
            type="button"
            aria-label={`زوّد كمية ${name}`}
            disabled={quantity >= MAX_LINE_QUANTITY}
            onClick={() => onIncrement(key)}
          >
            +
          </button>
        </div>
        <bdi className="line-price">{lineTotalText(item)}</bdi>
      </div>
      {quantity > 1 && (
        <div className="line-unit-row">
          <span className="line-unit">
            <bdi>{moneyOrDash(item.unitTotalMinor)}</bdi> للقطعة
          </span>
          <button type="button" className="line-remove" aria-label={`احذف ${name}`} onClick={() => onRemove(key)}>
            احذف
          </button>
        </div>
      )}
    </li>
  );
});

/** The order being built: head, order type, lines and the confirm foot. */
export function CartPanel(props: CartPanelProps) {
  const { items, totalMinor, count, optionNames, serviceMode, busy, tableSelected } = props;
  const titleId = useId();
  const dineIn = serviceMode === 'dine_in';
  const empty = items.length === 0;
  const needsTable = dineIn && !tableSelected;
  return (
    <section className="cart" aria-labelledby={titleId}>
      <div className="cart-head">
        <div className="cart-title-row">
          <h2 id={titleId}>الطلب الحالي</h2>
          {count > 0 && (
            <span className="pill cart-count">
              <bdi>{count}</bdi> قطعة
            </span>
          )}
          <button
            type="button"
            className="cart-clear"
            aria-label="امسح الطلب"
            title="امسح الطلب"
            disabled={empty}
            onClick={props.onClear}
          >
            <Icon name="trash" />
          </button>
        </div>
        <div className="cart-id">
          <Icon name={dineIn ? 'table' : 'bag'} />
          <span>{props.roomLabel}</span>
        </div>
        <button type="button" className="textbtn mobile-only" onClick={props.onBackToMenu}>
          <Icon name="right" />
          رجوع للمنيو
        </button>
      </div>
      <div className="cart-context">
        <div className="segments" role="group" aria-label="نوع الطلب">
          <button
            type="button"
            className={dineIn ? undefined : 'on'}
            aria-pressed={!dineIn}
            onClick={() => props.onServiceModeChange('takeaway')}
          >
            <Icon name="bag" />
            سفري
          </button>
          <button
            type="button"
            className={dineIn ? 'on' : undefined}
            aria-pressed={dineIn}
            disabled={!props.hasTables}
            onClick={() => props.onServiceModeChange('dine_in')}
          >
            <Icon name="table" />
            صالة
          </button>
        </div>
        {dineIn && (
          <Button block onClick={props.onPickTable}>
            {tableSelected ? `ترابيزة ${props.selectedTableLabel ?? ''} · تغيير` : 'اختار ترابيزة'}
          </Button>
        )}
      </div>
      <div className="cart-list">
        {empty ? (
          <EmptyState icon={<Icon name="bag" />} title="الطلب فاضي" body="اختار صنف من المنيو عشان تبدأ." />
        ) : (
          <ul aria-label="أصناف الطلب">
            {items.map((item) => (
              <CartLine
                key={item.key}
                item={item}
                detail={lineDetail(item, optionNames)}
                onIncrement={props.onIncrement}
                onDecrement={props.onDecrement}
                onRemove={props.onRemove}
                onEdit={props.onEdit}
              />
            ))}
          </ul>
        )}
      </div>
      <div className="cart-foot">
        <div className="total">
          <span>
            <span className="total__label">الإجمالي</span>{' '}
            <span className="total__note">
              · <bdi>{count}</bdi> قطعة
            </span>
          </span>
          <bdi className="amount">{moneyOrDash(totalMinor)}</bdi>
        </div>
        <Button variant="primary" block busy={busy} disabled={empty || needsTable} onClick={props.onConfirm}>
          <span>أكّد الطلب</span>
          {!empty && (
            <span className="confirm-amount">
              <bdi>{moneyOrDash(totalMinor)}</bdi>
              <Icon name="left" />
            </span>
          )}
        </Button>
        {needsTable && !empty && <p className="cart-foot__hint">اختار ترابيزة الأول.</p>}
      </div>
    </section>
  );
}
