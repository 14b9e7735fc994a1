/**
 * The open checks, grouped by table session, each collectable alone or a table's all at once, and
 * the latest paid checks for a reprint of their receipt. Drawn from the workspace's lists at every
 * render, so a check paid or confirmed meanwhile moves between the sections at once.
 */
import { useMemo } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import { Button } from '../../../components/Button.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { EmptyState } from '../../../components/EmptyState.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { moneyOrDash } from '../../../lib/money-display.ts';
import { orderRef } from '../pos-shared.ts';
import { groupOrdersByTable } from '../table-collect.ts';

export interface OrdersDialogProps {
  orders: readonly OrderDto[];
  paidOrders?: readonly OrderDto[];
  tables: readonly TableDto[];
  tableSessions: readonly TableSessionDto[];
  activeShift: ShiftDto | null;
  busy: boolean;
  errorText?: string;
  /** A whole table comes with its label, the payment sheet's heading context. */
  onCollect: (orders: OrderDto[], scopeLabel?: string) => void;
  onReprint?: (order: OrderDto) => void;
  onClose: () => void;
}

const NONE: readonly OrderDto[] = [];
export const NO_SHIFT_TO_COLLECT = 'افتح وردية من «التشغيل» عشان تقدر تحصّل الحساب.';
export const RECEIPT_AFTER_SYNC = 'الإيصال هيطلع بعد المزامنة';

export function OrdersDialog(props: OrdersDialogProps) {
  const { orders, tables, tableSessions, activeShift, busy, onCollect, onReprint } = props;
  const paidOrders = props.paidOrders ?? NONE;
  const canCollect = activeShift !== null && !busy;

  const { groups, ungrouped } = useMemo(() => {
    const grouped = groupOrdersByTable(orders, tableSessions, tables);
    const inGroup = new Set(grouped.flatMap((group) => group.orders.map((order) => order.id)));
    return { groups: grouped, ungrouped: orders.filter((order) => !inGroup.has(order.id)) };
  }, [orders, tableSessions, tables]);

  return (
    <Dialog open onClose={props.onClose} title="الطلبات المفتوحة" wide>
      <div className="pos-dialog pos-dialog-wide orders-sheet stack">
        {props.errorText ? <Notice tone="error">{props.errorText}</Notice> : null}
        {activeShift === null && <Notice tone="warning">{NO_SHIFT_TO_COLLECT}</Notice>}
        {orders.length === 0 ? (
          <EmptyState
            icon={<Icon name="receipt" />}
            title="مفيش طلبات مفتوحة"
            body="الطلبات المؤكدة اللي لسه ما اتحصلتش هتظهر هنا."
          />
        ) : (
          <>
            {groups.map((group) => {
              const label = group.table ? `ترابيزة ${group.table.label}` : 'صالة';
              const several = group.orders.length > 1;
              const total = moneyOrDash(group.totalMinor);
              return (
                <section key={group.session.id} className="table-checks stack" aria-label={label}>
                  <div className="table-checks__head">
                    <span className="table-checks__label">
                      <Icon name="table" />
                      <strong>
                        <bdi>{label}</bdi>
                      </strong>
                    </span>
                    <span className="table-checks__sum">
                      {several ? (
                        <>
                          <bdi>{group.orders.length}</bdi> طلبات · <bdi>{total}</bdi>
                        </>
                      ) : (
                        <bdi>{total}</bdi>
                      )}
                    </span>
                  </div>
                  {several && (
                    <Button variant="primary" block disabled={!canCollect} onClick={() => onCollect(group.orders, label)}>
                      {/* One flex item, so the button's gap does not widen the space before the total. */}
                      <span>
                        حصّل الترابيزة كلها · <bdi>{total}</bdi>
                      </span>
                    </Button>
                  )}
                  {group.orders.map((order) => (
                    <OrderRow key={order.id} order={order} place={label} canCollect={canCollect} onCollect={onCollect} />
                  ))}
                </section>
              );
            })}
            {ungrouped.map((order) => (
              <OrderRow
                key={order.id}
                order={order}
                place={order.service_mode === 'dine_in' ? 'صالة' : 'سفري'}
                canCollect={canCollect}
                onCollect={onCollect}
              />
            ))}
          </>
        )}
        {paidOrders.length > 0 && onReprint && (
          <section className="stack paid-orders" aria-labelledby="paid-orders-title">
            <h3 id="paid-orders-title">اتدفعت · إعادة طباعة الإيصال</h3>
            {paidOrders.map((order) => {
              const numbered = order.order_number !== null && order.order_number !== undefined;
              return (
                <div key={order.id} className="order-row is-paid">
                  <div className="order-row__info">
                    <strong>
                      طلب <bdi>{orderRef(order)}</bdi>
                    </strong>
                    <small>{numbered ? <bdi>{moneyOrDash(order.total_minor)}</bdi> : RECEIPT_AFTER_SYNC}</small>
                  </div>
                  <Button disabled={!numbered} onClick={() => onReprint(order)}>
                    <Icon name="print" />
                    اطبع الإيصال
                  </Button>
                </div>
              );
            })}
          </section>
        )}
      </div>
    </Dialog>
  );
}

interface OrderRowProps {
  order: OrderDto;
  place: string;
  canCollect: boolean;
  onCollect: (orders: OrderDto[], scopeLabel?: string) => void;
}

function OrderRow({ order, place, canCollect, onCollect }: OrderRowProps) {
  return (
    <div className="order-row">
      <div className="order-row__info">
        <strong>
          طلب <bdi>{orderRef(order)}</bdi>
        </strong>
        <small>
          <bdi>{place}</bdi>
        </small>
      </div>
      <bdi className="order-row__total">{moneyOrDash(order.total_minor)}</bdi>
      <Button variant="primary" disabled={!canCollect} onClick={() => onCollect([order])}>
        حصّل
      </Button>
    </div>
  );
}
