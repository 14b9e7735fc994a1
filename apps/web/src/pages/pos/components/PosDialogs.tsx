/**
 * The workspace's overlays. Each is given the message of the last failure, so a dialog shows the
 * failure of its own action inside itself. The tables, orders, availability and guest overlays
 * arrive with the floor of the branch; until then `overlay` only ever holds null.
 */
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { CartLineInput } from '../cart.ts';
import { hasTileSizes } from '../catalog-view.ts';
import type { OptionsTarget } from '../options.ts';
import type { SettleInput } from '../hooks/useOrderCommands.ts';
import { lastVariantFor } from '../variant-memory.ts';
import { PaymentDialog } from './PaymentDialog.tsx';
import { ProductOptionsDialog } from './ProductOptionsDialog.tsx';

export type PosOverlay = 'tables' | 'orders' | 'availability' | 'guest' | null;

export interface PosDialogsProps {
  errorText: string | undefined;
  catalog: CatalogDto | null;
  optionsTarget: OptionsTarget | null;
  onOptionsConfirm: (line: CartLineInput) => void;
  onOptionsClose: () => void;
  payOrders: OrderDto[] | null;
  payScopeLabel: string | undefined;
  online: boolean;
  busy: boolean;
  onSettle: (input: SettleInput) => void;
  onPaymentClose: () => void;
}

export function PosDialogs(props: PosDialogsProps) {
  const { catalog, optionsTarget, payOrders } = props;
  return (
    <>
      {optionsTarget && catalog && (
        <ProductOptionsDialog
          key={`${optionsTarget.product.id}|${optionsTarget.editKey ?? ''}`}
          product={optionsTarget.product}
          catalog={catalog}
          initial={optionsTarget.initial}
          lastVariantId={lastVariantFor(optionsTarget.product.id)}
          allowAutoAdd={!hasTileSizes(optionsTarget.product, catalog)}
          onConfirm={props.onOptionsConfirm}
          onClose={props.onOptionsClose}
        />
      )}
      {payOrders && (
        <PaymentDialog
          key={payOrders.map((order) => order.id).join(',')}
          orders={payOrders}
          scopeLabel={props.payScopeLabel}
          online={props.online}
          busy={props.busy}
          errorText={props.errorText}
          onSubmit={props.onSettle}
          onClose={props.onPaymentClose}
        />
      )}
    </>
  );
}
