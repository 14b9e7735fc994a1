/**
 * The floor: every table as free or busy, grouped by zone. A free table opens a check, a busy one
 * takes the next order; a busy table with open checks is collected whole (while a shift is open),
 * one without any is freed. Only renders: the actions come in through the props.
 */
import { useMemo } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto, ZoneDto } from '@morvat/domain/contracts/tables';
import { addMinor } from '@morvat/domain/money';
import { Button } from '../../../components/Button.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { Icon } from '../../../components/Icon.tsx';
import { Notice } from '../../../components/Notice.tsx';
import { moneyOrDash } from '../../../lib/money-display.ts';

export interface TablesDialogProps {
  zones: readonly ZoneDto[];
  tables: readonly TableDto[];
  tableSessions: readonly TableSessionDto[];
  openConfirmedOrders: readonly OrderDto[];
  selectedTableSessionId: string | null;
  busy: boolean;
  errorText?: string;
  onSelectTable: (table: TableDto) => void;
  /** Given only while a shift is open. */
  onCollectTable?: (orders: OrderDto[], scopeLabel: string) => void;
  onFreeTable: (session: TableSessionDto) => void;
  onClose: () => void;
}

interface TableCell {
  table: TableDto;
  session: TableSessionDto | null;
  checks: OrderDto[];
  totalMinor: number;
}

interface FloorGroup {
  key: string;
  heading: string | null;
  cells: TableCell[];
}

function totalOf(orders: readonly OrderDto[]): number {
  try {
    return addMinor(0, ...orders.map((order) => order.total_minor));
  } catch {
    return Number.NaN;
  }
}

/** Zones in list order, then the tables without a zone; a table of an unknown zone is not shown. */
export function floorGroups(
  zones: readonly ZoneDto[],
  tables: readonly TableDto[],
  sessions: readonly TableSessionDto[],
  orders: readonly OrderDto[],
): FloorGroup[] {
  const cellOf = (table: TableDto): TableCell => {
    const session = sessions.find((candidate) => candidate.table_id === table.id) ?? null;
    const checks = session ? orders.filter((o) => o.status === 'confirmed' && o.table_session_id === session.id) : [];
    return { table, session, checks, totalMinor: totalOf(checks) };
  };
  const groups: FloorGroup[] = zones.map((zone) => ({
    key: zone.id,
    heading: zone.name.trim() === '' ? null : zone.name,
    cells: tables.filter((table) => table.zone_id === zone.id).map(cellOf),
  }));
  groups.push({ key: '', heading: null, cells: tables.filter((table) => table.zone_id === null).map(cellOf) });
  return groups.filter((group) => group.cells.length > 0);
}

export function TablesDialog(props: TablesDialogProps) {
  const { zones, tables, tableSessions, openConfirmedOrders, busy } = props;
  const groups = useMemo(
    () => floorGroups(zones, tables, tableSessions, openConfirmedOrders),
    [zones, tables, tableSessions, openConfirmedOrders],
  );
  return (
    <Dialog open onClose={props.onClose} title="الترابيزات" wide>
      <div className="pos-dialog pos-dialog-wide tables-sheet stack">
        {props.errorText ? <Notice tone="error">{props.errorText}</Notice> : null}
        {tables.length === 0 ? (
          <p className="tables-note">الفرع شغّال سفري. تقدر تضيف ترابيزات من لوحة المالك › الترابيزات.</p>
        ) : (
          <>
            <ul className="table-legend" aria-label="دليل حالة الترابيزات">
              <li className="tstate">
                <span className="tdot" aria-hidden="true" />
                متاحة
              </li>
              <li className="tstate busy">
                <span className="tdot" aria-hidden="true" />
                مشغولة (عليها طلب مفتوح)
              </li>
            </ul>
            {groups.map((group) => (
              <section key={group.key} className="table-zone stack" aria-label={group.heading ?? undefined}>
                {group.heading !== null && <h3 className="zone-title">{group.heading}</h3>}
                <div className="table-grid">
                  {group.cells.map((cell) => (
                    <TableCellView
                      key={cell.table.id}
                      cell={cell}
                      selected={cell.session !== null && cell.session.id === props.selectedTableSessionId}
                      busy={busy}
                      onSelect={props.onSelectTable}
                      onCollect={props.onCollectTable}
                      onFree={props.onFreeTable}
                    />
                  ))}
                </div>
              </section>
            ))}
          </>
        )}
      </div>
    </Dialog>
  );
}

interface TableCellViewProps {
  cell: TableCell;
  selected: boolean;
  busy: boolean;
  onSelect: (table: TableDto) => void;
  onCollect?: (orders: OrderDto[], scopeLabel: string) => void;
  onFree: (session: TableSessionDto) => void;
}

function TableCellView({ cell, selected, busy, onSelect, onCollect, onFree }: TableCellViewProps) {
  const { table, session, checks } = cell;
  const occupied = session !== null;
  const scope = `ترابيزة ${table.label}`;
  return (
    <div className="table-cell">
      <button
        type="button"
        className={occupied ? 'table-tile occupied' : 'table-tile'}
        aria-pressed={selected}
        disabled={busy}
        onClick={() => onSelect(table)}
      >
        <Icon name="table" />
        <span className="table-tile__name">
          ترابيزة <bdi>{table.label}</bdi>
        </span>
        <span className={occupied ? 'tstate busy' : 'tstate'}>
          <span className="tdot" aria-hidden="true" />
          {occupied ? 'مشغولة' : 'متاحة'}
        </span>
        {checks.length > 0 && (
          <small className="table-tile__checks">
            <bdi>{checks.length}</bdi> طلب مفتوح · <bdi>{moneyOrDash(cell.totalMinor)}</bdi>
          </small>
        )}
      </button>
      {session !== null && checks.length > 0 && onCollect && (
        <Button variant="primary" className="table-cell__action" disabled={busy} onClick={() => onCollect(checks, scope)}>
          حصّل الترابيزة
        </Button>
      )}
      {session !== null && checks.length === 0 && (
        <Button className="table-cell__action" disabled={busy} onClick={() => onFree(session)}>
          فضّي الترابيزة
        </Button>
      )}
    </div>
  );
}
