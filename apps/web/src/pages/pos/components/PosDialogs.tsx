/**
 * The workspace's overlays. Each is given the message of the last failure, so a dialog shows the
 * failure of its own action inside itself. The "guest" overlay is drawn by the guest activity.
 */
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { TableDto, TableSessionDto, ZoneDto } from '@morvat/domain/contracts/tables';
import type { CartLineInput } from '../cart.ts';
import { hasTileSizes } from '../catalog-view.ts';
import type { OptionsTarget } from '../options.ts';
import type { SettleInput } from '../hooks/useOrderCommands.ts';
import { lastVariantFor } from '../variant-memory.ts';
import { ItemAvailabilitySheet } from './ItemAvailabilitySheet.tsx';
import { OrdersDialog } from './OrdersDialog.tsx';
import { PaymentDialog } from './PaymentDialog.tsx';
import { ProductOptionsDialog } from './ProductOptionsDialog.tsx';
import { TablesDialog } from './TablesDialog.tsx';

export type PosOverlay = 'tables' | 'orders' | 'availability' | 'guest' | null;

/** The floor and the checks, for the tables and orders overlays. */
export interface PosFloorProps {
  zones: readonly ZoneDto[];
  tables: readonly TableDto[];
  tableSessions: readonly TableSessionDto[];
  openConfirmedOrders: readonly OrderDto[];
  paidOrders: readonly OrderDto[];
  selectedTableSessionId: string | null;
  activeShift: ShiftDto | null;
  onSelectTable: (table: TableDto) => void;
  onFreeTable: (session: TableSessionDto) => void;
  /** Opens the payment sheet for these checks (a whole table with its label). */
  onCollect: (orders: OrderDto[], scopeLabel?: string) => void;
  /** Closes the overlay first, so the receipt bar shows. */
  onReprint: (order: OrderDto) => void;
}

export interface PosDialogsProps {
  overlay: PosOverlay;
  onOverlayClose: () => void;
  floor: PosFloorProps;
  refreshCatalog: () => Promise<void>;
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
  const { catalog, optionsTarget, payOrders, overlay, floor } = props;
  return (
    <>
      {overlay === 'tables' && (
        <TablesDialog
          zones={floor.zones}
          tables={floor.tables}
          tableSessions={floor.tableSessions}
          openConfirmedOrders={floor.openConfirmedOrders}
          selectedTableSessionId={floor.selectedTableSessionId}
          busy={props.busy}
          errorText={props.errorText}
          onSelectTable={floor.onSelectTable}
          onCollectTable={floor.activeShift ? floor.onCollect : undefined}
          onFreeTable={floor.onFreeTable}
          onClose={props.onOverlayClose}
        />
      )}
      {overlay === 'orders' && (
        <OrdersDialog
          orders={floor.openConfirmedOrders}
          paidOrders={floor.paidOrders}
          tables={floor.tables}
          tableSessions={floor.tableSessions}
          activeShift={floor.activeShift}
          busy={props.busy}
          errorText={props.errorText}
          onCollect={floor.onCollect}
          onReprint={floor.onReprint}
          onClose={props.onOverlayClose}
        />
      )}
      {overlay === 'availability' && (
        <ItemAvailabilitySheet
          catalog={catalog}
          online={props.online}
          refreshCatalog={props.refreshCatalog}
          onClose={props.onOverlayClose}
        />
      )}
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
