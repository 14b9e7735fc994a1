import { memo } from 'react';
import { Icon } from '../../../components/Icon';
import { moneyOrDash } from '../../../lib/money-display';

export interface MobileCartButtonProps {
  count: number;
  totalMinor: number;
  onOpen: () => void;
}

/**
 * The floating cart button of narrow screens. It stays with an empty cart (the order type and
 * table are chosen on the cart screen), without the primary look.
 */
export const MobileCartButton = memo(function MobileCartButton({ count, totalMinor, onOpen }: MobileCartButtonProps) {
  const look = count > 0 ? 'btn primary mobile-cart' : 'btn is-quiet mobile-cart';
  return (
    <button type="button" className={look} onClick={onOpen}>
      <span className="row">
        <Icon name="bag" />
        <span>الطلب الحالي</span>
        <bdi key={count} className="count-pop">
          {count}
        </bdi>
      </span>
      <bdi className="amount">{moneyOrDash(totalMinor)}</bdi>
    </button>
  );
});
