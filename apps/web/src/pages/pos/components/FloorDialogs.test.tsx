// The orders and tables dialogs, rendered from small lists: what each shows and hands on.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ZoneDto } from '@morvat/domain/contracts/tables';
import { openShift } from '../testdata/fake-pos-backend.ts';
import { order, table, tableSession, uuid } from '../testdata/records.ts';
import { OrdersDialog, RECEIPT_AFTER_SYNC } from './OrdersDialog.tsx';
import { TablesDialog } from './TablesDialog.tsx';

afterEach(cleanup);

const zone = (n: number, name: string) => ({ id: uuid(n), name }) as ZoneDto;
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const text = (element: Element) => element.textContent?.replace(/\s+/g, ' ').trim();

const t1 = table(1, '1');
const t2 = table(2, '2');
const s1 = tableSession(11, t1.id);
const sGone = tableSession(12, uuid(99));
const checks = [
  order(1, { service_mode: 'dine_in', table_session_id: s1.id, total_minor: 4500 }),
  order(2, { service_mode: 'dine_in', table_session_id: s1.id, total_minor: 6000 }),
  order(3, { service_mode: 'dine_in', table_session_id: s1.id, total_minor: 1500 }),
  order(4, { service_mode: 'dine_in', table_session_id: sGone.id, total_minor: 2000 }),
  order(5, { service_mode: 'takeaway', total_minor: 3000 }),
  order(6, { service_mode: 'dine_in', table_session_id: uuid(77), total_minor: 1000 }),
];

function orders(props: Partial<Parameters<typeof OrdersDialog>[0]> = {}) {
  const onCollect = vi.fn();
  const onReprint = vi.fn();
  render(
    <OrdersDialog
      orders={checks}
      tables={[t1, t2]}
      tableSessions={[s1, sGone]}
      activeShift={openShift()}
      busy={false}
      onCollect={onCollect}
      onReprint={onReprint}
      onClose={() => undefined}
      {...props}
    />,
  );
  return { onCollect, onReprint };
}

describe('OrdersDialog', () => {
  it('groups checks by table session, offers the whole table once it holds several, and places the rest', () => {
    const { onCollect } = orders();
    const table1 = screen.getByRole('region', { name: 'ترابيزة 1' });
    expect(text(table1.querySelector('.table-checks__sum')!)).toBe('3 طلبات · 120 ج.م');
    fireEvent.click(within(table1).getByRole('button', { name: /حصّل الترابيزة كلها · 120 ج.م/ }));
    expect(onCollect).toHaveBeenCalledWith(checks.slice(0, 3), 'ترابيزة 1');

    // A session whose table is unknown reads "صالة", with one check and no whole-table button.
    const unknown = screen.getByRole('region', { name: 'صالة' });
    expect(within(unknown).queryByRole('button', { name: /كلها/ })).toBeNull();
    const rows = [...document.querySelectorAll('dialog > .modal-body > .orders-sheet > .order-row')].map(
      (row) => row.querySelector('small')?.textContent,
    );
    expect(rows).toEqual(['سفري', 'صالة']);
    fireEvent.click(within(document.querySelectorAll('.orders-sheet > .order-row')[0] as HTMLElement).getByRole('button', { name: 'حصّل' }));
    expect(onCollect).toHaveBeenLastCalledWith([checks[4]]);
  });

  it('without a shift every collect is disabled with the warning, and the paid section still reprints', () => {
    const paid = [order(7, { status: 'completed' }), order(8, { status: 'completed', order_number: null, client_reference: 'أوفلاين' })];
    const { onReprint } = orders({ activeShift: null, paidOrders: paid });
    expect(screen.getByText('افتح وردية من «التشغيل» عشان تقدر تحصّل الحساب.')).toBeTruthy();
    const collects = screen.getAllByRole('button').filter((b) => b.textContent?.startsWith('حصّل'));
    expect(collects.length).toBeGreaterThan(0);
    expect(collects.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    const prints = screen.getAllByRole('button', { name: 'اطبع الإيصال' }) as HTMLButtonElement[];
    expect(prints.map((b) => b.disabled)).toEqual([false, true]);
    expect(screen.getByText(RECEIPT_AFTER_SYNC)).toBeTruthy();
    fireEvent.click(prints[0]!);
    expect(onReprint).toHaveBeenCalledWith(paid[0]);
  });

  it('shows the empty state without open checks', () => {
    orders({ orders: [] });
    expect(screen.getByText('مفيش طلبات مفتوحة')).toBeTruthy();
  });
});

function tables(props: Partial<Parameters<typeof TablesDialog>[0]> = {}) {
  const handlers = { onSelectTable: vi.fn(), onCollectTable: vi.fn(), onFreeTable: vi.fn() };
  render(
    <TablesDialog
      zones={[zone(50, 'الصالة'), zone(51, 'التراس')]}
      tables={[
        { ...t1, zone_id: uuid(51) },
        { ...t2, zone_id: uuid(50) },
        { ...table(3, '3'), zone_id: null },
        { ...table(4, 'X'), zone_id: uuid(404) },
      ]}
      tableSessions={[s1, tableSession(13, uuid(3))]}
      openConfirmedOrders={[...checks, order(9, { status: 'draft', table_session_id: uuid(13) })]}
      selectedTableSessionId={s1.id}
      busy={false}
      onClose={() => undefined}
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

describe('TablesDialog', () => {
  it('draws zones in list order, then the tables without a zone, never a table of an unknown zone', () => {
    tables();
    expect([...document.querySelectorAll('.zone-title')].map((h) => h.textContent)).toEqual(['الصالة', 'التراس']);
    expect([...document.querySelectorAll('.table-tile__name')].map(text)).toEqual(['ترابيزة 2', 'ترابيزة 1', 'ترابيزة 3']);
    expect(screen.getByRole('list', { name: 'دليل حالة الترابيزات' })).toBeTruthy();
  });

  it('a busy table shows its checks and is collected whole; one with only a draft is freed; a free one is selected', () => {
    const h = tables();
    const busy = button(/ترابيزة 1/);
    expect(busy.className).toBe('table-tile occupied');
    expect(busy.getAttribute('aria-pressed')).toBe('true');
    expect(text(busy.querySelector('.table-tile__checks')!)).toBe('3 طلب مفتوح · 120 ج.م');
    fireEvent.click(button('حصّل الترابيزة'));
    expect(h.onCollectTable).toHaveBeenCalledWith(checks.slice(0, 3), 'ترابيزة 1');
    fireEvent.click(button('فضّي الترابيزة'));
    expect(h.onFreeTable).toHaveBeenCalledWith(expect.objectContaining({ id: uuid(13) }));
    fireEvent.click(button(/ترابيزة 2/));
    expect(h.onSelectTable).toHaveBeenCalledWith(expect.objectContaining({ id: t2.id }));
    expect(button(/ترابيزة 2/).className).toBe('table-tile');
  });

  it('without a shift there is no collect while the tile still shows the checks; busy disables the tiles', () => {
    tables({ onCollectTable: undefined, busy: true });
    expect(screen.queryByRole('button', { name: 'حصّل الترابيزة' })).toBeNull();
    expect(text(button(/ترابيزة 1/).querySelector('.table-tile__checks')!)).toContain('3 طلب مفتوح');
    expect(button(/ترابيزة 3/).disabled).toBe(true);
  });

  it('a branch without tables shows the note only', () => {
    tables({ tables: [], zones: [] });
    expect(screen.getByText(/الفرع شغّال سفري/)).toBeTruthy();
    expect(document.querySelector('.table-legend, .table-grid')).toBeNull();
  });

  it('a branch without zones shows one group without a heading', () => {
    tables({ zones: [], tables: [t1, t2] });
    expect(document.querySelectorAll('.table-zone')).toHaveLength(1);
    expect(document.querySelector('.zone-title')).toBeNull();
  });
});
