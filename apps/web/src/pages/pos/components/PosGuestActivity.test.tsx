import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GuestOrderRequestDto, TableCallDto } from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { setPlatform } from '../../../platform/platform.ts';
import type { GuestAccess } from '../guest-activity-view.ts';
import { product, variant } from '../testdata/catalog.ts';
import { FakeGuestBackEnd } from '../testdata/fake-guest-backend.ts';
import { order, table, tableSession, uuid } from '../testdata/records.ts';
import type { PosOverlay } from './PosDialogs.tsx';
import { PosGuestActivity, type GuestAlertMemory } from './PosGuestActivity.tsx';

const chimes = vi.hoisted(() => ({ played: [] as boolean[] }));
vi.mock('../guest-alert.ts', async (original) => ({
  ...(await original<typeof import('../guest-alert.ts')>()),
  playGuestAlert: (muted: boolean) => {
    chimes.played.push(muted);
    return !muted;
  },
}));

const BRANCH = uuid(900);
// Guest items name products by UUID.
const [TEA, CUP, MOCHA, MUG] = [uuid(101), uuid(102), uuid(103), uuid(104)];
const tables = [table(1, '1'), table(2, 'T1')];
const [T1, T2] = tables.map((t) => t.id) as [string, string];
const catalog = {
  catalog_version: 1,
  categories: [],
  modifier_groups: [],
  products: [
    product(TEA, [variant(CUP, 1500)], { name: 'شاي' }),
    product(MOCHA, [variant(MUG, 5000)], { name: 'موكا', available: false }),
  ],
};
const stamp = (s: number) => new Date(Date.UTC(2026, 6, 1, 12, 0, s)).toISOString();
const later = new Date(Date.now() + 10 * 60_000).toISOString();
const call = (id: string, tableId: string, s = 0): TableCallDto => ({
  id,
  table_id: tableId,
  kind: 'waiter',
  created_at: stamp(s),
  expires_at: later,
});
const guestRequest = (id: string, items: GuestOrderRequestDto['items']): GuestOrderRequestDto => ({
  id,
  table_id: T1,
  items,
  created_at: stamp(30),
  expires_at: later,
});
const item = (productId: string, variantId: string) => ({ product_id: productId, variant_id: variantId, option_ids: [], quantity: 1 });

let back: FakeGuestBackEnd;
let memory: GuestAlertMemory;
beforeEach(() => {
  back = new FakeGuestBackEnd();
  back.serverTime = new Date().toISOString();
  setPlatform(back.platform());
  memory = { seen: new Set(), dismissed: new Set() };
  chimes.played = [];
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  setPlatform(null);
  vi.useRealTimers();
});

interface HostOptions {
  access?: GuestAccess;
  online?: boolean;
  orders?: OrderDto[];
  sessions?: TableSessionDto[];
}

function mount(options: HostOptions = {}) {
  const seen = { notices: [] as string[], overlay: null as PosOverlay, orders: [] as OrderDto[] };
  let setOnline: (online: boolean) => void = () => undefined;
  function Host() {
    const [overlay, setOverlay] = useState<PosOverlay>(null);
    const [orders, setOrders] = useState<OrderDto[]>(options.orders ?? []);
    const [tableSessions, setTableSessions] = useState<TableSessionDto[]>(options.sessions ?? []);
    const [online, setOnlineState] = useState(options.online ?? true);
    setOnline = setOnlineState;
    seen.overlay = overlay;
    seen.orders = orders;
    return (
      <PosGuestActivity
        device={{ branchId: BRANCH, deviceId: uuid(800) }}
        online={online}
        access={options.access ?? { calls: true, requests: true }}
        floor={{ tables, tableSessions, orders }}
        catalog={catalog as never}
        refreshCatalog={async () => undefined}
        overlay={overlay}
        setOverlay={setOverlay}
        setOrders={setOrders}
        setTableSessions={setTableSessions}
        notify={(text) => seen.notices.push(text)}
        memory={memory}
      />
    );
  }
  const view = render(<Host />);
  return { ...view, seen, goOffline: () => act(() => setOnline(false)) };
}

const bannerLines = () => [...document.querySelectorAll('.guest-banner__main')].map((b) => b.textContent);

describe('without access', () => {
  it('renders nothing and polls nothing', async () => {
    const { container } = mount({ access: { calls: false, requests: false } });
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(container.innerHTML).toBe('');
    expect(back.requests).toEqual([]);
  });
});

describe('the banner', () => {
  it('shows two lines and the overflow; dismissing one shows the third', async () => {
    back.calls = [call('a', T1, 1), call('b', T2, 2), call('c', 'unknown-table', 3)];
    mount();
    await waitFor(() => expect(bannerLines()).toEqual(['ترابيزة 1 بتنادي', 'ترابيزة T1 بتنادي']));
    expect(screen.getByRole('button', { name: 'وفي 1 كمان' })).toBeTruthy();
    // the Latin label is isolated inside the Arabic sentence
    expect(document.querySelector('.guest-banner__main bdi')?.textContent).toBe('1');
    fireEvent.click(screen.getAllByRole('button', { name: 'اقفل التنبيه' })[0]!);
    expect(bannerLines()).toEqual(['ترابيزة T1 بتنادي', 'ترابيزة ؟ بتنادي']);
    expect(screen.queryByText(/كمان/)).toBeNull();
    expect(memory.dismissed.has('call:a')).toBe(true);
  });

  it('chimes once per fresh call or request, never for a draft; muted it passes the choice on', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    back.calls = [call('a', T1)];
    const { seen } = mount({
      orders: [order(7, { source: 'qr', status: 'draft' })],
    });
    await waitFor(() => expect(bannerLines()).toHaveLength(2));
    await waitFor(() => expect(chimes.played).toEqual([false]));
    // the sheet's mute chip, then a new request arrives at the next poll
    fireEvent.click(screen.getAllByRole('button', { name: /بتنادي/ })[0]!);
    expect(seen.overlay).toBe('guest');
    fireEvent.click(screen.getByRole('button', { name: 'اقفل الصوت' }));
    expect(localStorage.getItem('morvat.guest-alert.muted')).toBe('1');
    back.guestRequests = [guestRequest('r', [item(TEA, CUP)])];
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(screen.getByRole('article', { name: /طلب ترابيزة/ })).toBeTruthy();
    expect(chimes.played).toEqual([false, true]);
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(chimes.played).toEqual([false, true]);
  });

  it('shows the offline chip while offline', async () => {
    const { goOffline } = mount();
    goOffline();
    expect(screen.getByText('النداءات والطلبات مش بتوصل من غير نت')).toBeTruthy();
  });
});

describe('the sheet', () => {
  async function openSheet() {
    await waitFor(() => expect(bannerLines().length).toBeGreaterThan(0));
    fireEvent.click(document.querySelector('.guest-banner__main')!);
    return screen.getByRole('dialog');
  }

  it('accepts only the available lines of a request with a stopped one, then confirms the draft', async () => {
    back.guestRequests = [guestRequest('r', [item(TEA, CUP), item(MOCHA, MUG)])];
    back.tableSessions = [tableSession(70, T1)];
    const { seen } = mount();
    const sheet = await openSheet();
    const card = within(sheet).getByRole('article', { name: /طلب ترابيزة/ });
    expect(within(card).getByText('غير متاح')).toBeTruthy();
    fireEvent.click(within(card).getByRole('button', { name: 'اقبل المتاح بس' }));
    await waitFor(() => expect(within(sheet).getByText('مستنية تأكيدك')).toBeTruthy());
    expect(back.sent('/v1/guest-order-requests/r/accept')[0]!.body!['line_indexes']).toEqual([0]);
    expect(within(sheet).getByText('مفيش طلبات مستنية')).toBeTruthy();
    fireEvent.click(within(sheet).getByRole('button', { name: 'أكّد الطلب' }));
    // The notice is told at the answer; the orders are what the host rendered after it.
    await waitFor(() => expect(seen.orders.map((o) => o.status)).toEqual(['confirmed']));
    expect(seen.notices).toEqual(['الطلب اتأكد ✓']);
    expect(within(sheet).queryByText('مستنية تأكيدك')).toBeNull();
  });

  it('offers only a reject for a request whose every line is stopped', async () => {
    back.guestRequests = [guestRequest('r', [item(MOCHA, MUG)])];
    mount();
    const sheet = await openSheet();
    expect(within(sheet).getByText('كل الأصناف في الطلب ده مش متاحة دلوقتي. ارفض الطلب.')).toBeTruthy();
    expect(within(sheet).queryByRole('button', { name: /اقبل/ })).toBeNull();
    fireEvent.click(within(sheet).getByRole('button', { name: 'ارفض' }));
    const reasons = within(sheet).getByRole('group', { name: 'سبب الرفض' });
    expect(within(reasons).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'صنف غير متاح',
      'الطلب مش واضح',
      'هنعدّي على الترابيزة',
    ]);
    fireEvent.click(within(reasons).getByRole('button', { name: 'صنف غير متاح' }));
    await waitFor(() => expect(within(sheet).getByText('مفيش طلبات مستنية')).toBeTruthy());
  });

  it('answers a call with «تمام», and the call row jumps to the table checks', async () => {
    back.calls = [call('a', T2)];
    mount();
    const sheet = await openSheet();
    expect(within(sheet).getByRole('button', { name: 'روح لشيكات الترابيزة \u2068T1\u2069' })).toBeTruthy();
    fireEvent.click(within(sheet).getByRole('button', { name: 'تمام' }));
    await waitFor(() => expect(within(sheet).getByText('مفيش نداءات')).toBeTruthy());
    expect(back.sent('/v1/table-calls/a/acknowledge')).toHaveLength(1);
  });

  it('disables every button of the rows and cards while offline', async () => {
    back.calls = [call('a', T1)];
    back.guestRequests = [guestRequest('r', [item(TEA, CUP)])];
    const { goOffline } = mount({ orders: [order(7, { source: 'qr', status: 'draft' })] });
    const sheet = await openSheet();
    goOffline();
    expect(within(sheet).getByText('النداءات والطلبات مش بتوصل من غير نت')).toBeTruthy();
    const actionButtons = [...sheet.querySelectorAll('.guest-card button, .guest-call button')];
    expect(actionButtons.length).toBe(5);
    expect(actionButtons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });

  it('the call row opens the orders overlay', async () => {
    back.calls = [call('a', T1)];
    const { seen } = mount();
    const sheet = await openSheet();
    fireEvent.click(within(sheet).getByRole('button', { name: /روح لشيكات الترابيزة/ }));
    expect(seen.overlay).toBe('orders');
  });
});
