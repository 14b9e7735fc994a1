import { describe, expect, it } from 'vitest';
import type { GuestActivityDto, GuestOrderRequestDto, TableCallDto } from '@morvat/domain/contracts/guest-table';
import { group, option, product, variant } from './testdata/catalog.ts';
import { order, table, tableSession, uuid } from './testdata/records.ts';
import {
  acceptModeOf,
  bannerView,
  buildAlerts,
  buildRequestView,
  foldGuestOrders,
  guestAccessFor,
  guestDraftsOf,
  guestFeaturesOf,
  liveActivityOf,
  nextExpiryCheck,
  nextPollDelay,
  serverOffsetOf,
  takeFreshAlerts,
  type GuestAccess,
} from './guest-activity-view.ts';

const BOTH: GuestAccess = { calls: true, requests: true };
const T0 = Date.parse('2026-07-01T12:00:00.000Z');
const at = (ms: number) => new Date(T0 + ms).toISOString();
const MIN = 60_000;

const call = (id: string, fields: Partial<TableCallDto> = {}): TableCallDto => ({
  id,
  table_id: 't1',
  kind: 'waiter',
  created_at: at(0),
  expires_at: at(15 * MIN),
  ...fields,
});
const request = (id: string, fields: Partial<GuestOrderRequestDto> = {}): GuestOrderRequestDto => ({
  id,
  table_id: 't1',
  items: [],
  created_at: at(0),
  expires_at: at(10 * MIN),
  ...fields,
});
const activity = (calls: TableCallDto[], requests: GuestOrderRequestDto[] = []): GuestActivityDto => ({
  calls,
  requests,
  server_time: at(0),
});

describe('who sees guest activity', () => {
  it.each([
    [{ table_calls_enabled: true, qr_ordering_enabled: true }, { calls: true, ordering: true }],
    [{ table_calls_enabled: 'true', qr_ordering_enabled: 1 }, { calls: false, ordering: false }],
    [{}, { calls: false, ordering: false }],
    [null, { calls: false, ordering: false }],
  ])('the switches of %j read as %j', (branch, features) => {
    expect(guestFeaturesOf(branch)).toEqual(features);
  });

  it.each([
    [['table_call.respond', 'order.create'], { calls: true, ordering: true }, { calls: true, requests: true }],
    [['order.create'], { calls: true, ordering: true }, { calls: false, requests: true }],
    [['table_call.respond', 'order.create'], { calls: true, ordering: false }, { calls: true, requests: false }],
    [[], { calls: true, ordering: true }, { calls: false, requests: false }],
  ])('permissions %j under %j give %j', (permissions, features, access) => {
    expect(guestAccessFor(features, permissions)).toEqual(access);
  });
});

describe('nextPollDelay', () => {
  it.each([
    // failures, random, wait
    [0, 0, 10_000],
    [0, 0.999, 11_998],
    [1, 0, 20_000],
    [2, 0, 40_000],
    [2, 0.999, 47_992],
    [3, 0, 60_000],
    [9, 0.5, 66_000],
  ])('after %i failures with jitter %f it waits %i ms', (failures, random, wait) => {
    expect(nextPollDelay(failures, 10_000, () => random)).toBe(wait);
  });
});

describe('live items by the server clock', () => {
  it.each([
    ['a parsable server time', at(10 * MIN), 10 * MIN],
    ['an unparsable server time', 'soon', 0],
  ])('the offset of %s', (_, serverTime, offset) => {
    expect(serverOffsetOf(serverTime, T0)).toBe(offset);
  });

  it.each([
    // what, item's expiry, offset of the server's clock, live
    ['5 minutes left on a device in step', at(5 * MIN), 0, true],
    ['5 minutes left, server 10 minutes ahead', at(5 * MIN), 10 * MIN, false],
    ['5 minutes left, server 7 minutes ahead', at(5 * MIN), 7 * MIN, false],
    ['5 minutes left, server 4 minutes ahead', at(5 * MIN), 4 * MIN, true],
    ['already expired, server behind', at(-MIN), -2 * MIN, true],
    ['expiring this very millisecond', at(0), 0, false],
    ['an expiry that does not parse', 'whenever', 60 * MIN, true],
  ])('%s', (_, expiresAt, offset, live) => {
    const got = liveActivityOf(activity([call('c', { expires_at: expiresAt })]), BOTH, T0 + offset);
    expect(got.calls.length === 1).toBe(live);
  });

  it('keeps only what the access allows, each list oldest first', () => {
    const data = activity(
      [call('late', { created_at: at(2000) }), call('early', { created_at: at(1000) })],
      [request('r2', { created_at: at(5000) }), request('r1', { created_at: at(3000) })],
    );
    expect(liveActivityOf(data, BOTH, T0).calls.map((c) => c.id)).toEqual(['early', 'late']);
    expect(liveActivityOf(data, BOTH, T0).requests.map((r) => r.id)).toEqual(['r1', 'r2']);
    expect(liveActivityOf(data, { calls: false, requests: true }, T0).calls).toEqual([]);
    expect(liveActivityOf(data, { calls: true, requests: false }, T0).requests).toEqual([]);
  });

  it.each([
    ['nothing live', [], null],
    ['the earliest expiry plus 50 ms', [call('a', { expires_at: at(30_000) }), call('b', { expires_at: at(20_000) })], 20_050],
    ['never more than a minute', [call('a', { expires_at: at(14 * MIN) })], 60_000],
    ['a minute for an expiry that does not parse', [call('a', { expires_at: 'x' })], 60_000],
  ])('re-checks expiry: %s', (_, calls, wait) => {
    expect(nextExpiryCheck({ calls, requests: [] }, T0)).toBe(wait);
  });
});

describe('alerts and the chime', () => {
  const tables = [table(1, '1'), table(2, 'T1')];
  const t1 = tables[0]!.id;
  const t2 = tables[1]!.id;
  const draft = order(7, { source: 'qr', status: 'draft', table_session_id: uuid(70) });

  it('lists calls, then requests, then drafts, with their sentences; an unknown table reads "؟"', () => {
    const live = {
      calls: [call('c1', { table_id: t1 }), call('c2', { table_id: t2, kind: 'bill' })],
      requests: [request('r1', { table_id: 'gone' })],
    };
    const drafts = guestDraftsOf([draft], [tableSession(70, t2)]);
    expect(buildAlerts(live, drafts, tables)).toEqual([
      { key: 'call:c1', kind: 'waiter', tableLabel: '1', suffix: 'بتنادي' },
      { key: 'call:c2', kind: 'bill', tableLabel: 'T1', suffix: 'عايزة الحساب' },
      { key: 'request:r1', kind: 'request', tableLabel: '؟', suffix: 'بعتت طلب' },
      { key: `draft:${draft.id}`, kind: 'draft', tableLabel: 'T1', suffix: 'طلبها مستني تأكيدك' },
    ]);
  });

  it('finds drafts among the orders: only guest orders still drafts, the table from their session', () => {
    const orders = [
      draft,
      order(8, { source: 'qr', status: 'confirmed' }),
      order(9, { source: 'pos', status: 'draft' }),
      order(10, { status: 'draft' }),
      order(11, { source: 'qr', status: 'draft', table_session_id: uuid(99) }),
    ];
    expect(guestDraftsOf(orders, [tableSession(70, t1)]).map((d) => [d.order.id, d.tableId])).toEqual([
      [draft.id, t1],
      [uuid(11), null],
    ]);
  });

  it.each([
    // page session's lists in turn, whether each sounds
    ['opening with calls waiting sounds once', [['call:a', 'call:b']], [true]],
    ['the same call in two polls sounds once', [['call:a'], ['call:a']], [true, false]],
    ['a new request sounds', [['call:a'], ['call:a', 'request:r']], [true, true]],
    ['a draft never sounds', [['draft:o'], ['request:r', 'draft:o']], [false, true]],
    ['a call that left and came back is not fresh', [['call:a'], [], ['call:a']], [true, false, false]],
  ])('%s', (_, lists, sounds) => {
    const seen = new Set<string>();
    const asAlerts = (keys: string[]) =>
      keys.map((key) => ({ key, kind: key.startsWith('draft') ? ('draft' as const) : ('waiter' as const), tableLabel: '1', suffix: '' }));
    expect(lists.map((keys) => takeFreshAlerts(asAlerts(keys), seen))).toEqual(sounds);
  });

  it('shows two lines and counts the rest; a dismissed one gives its place to the next', () => {
    const alerts = buildAlerts({ calls: [call('a'), call('b'), call('c')], requests: [] }, [], tables);
    expect(bannerView(alerts, new Set())).toMatchObject({ visible: [{ key: 'call:a' }, { key: 'call:b' }], hidden: 1 });
    expect(bannerView(alerts, new Set(['call:a']))).toMatchObject({ visible: [{ key: 'call:b' }, { key: 'call:c' }], hidden: 0 });
  });
});

describe('a guest request against the catalogue', () => {
  const milk = group('milk', 0, 1, [option('oat', 500, { name: 'شوفان' }), option('soy', 400, { available: false })]);
  const catalog = {
    modifier_groups: [milk],
    products: [
      product('latte', [variant('small', 3000, { name: 'صغير' }), variant('large', 4000, { name: 'كبير' })], {
        name: 'لاتيه',
        modifier_group_ids: ['milk'],
      }),
      product('tea', [variant('cup', 1500)], { name: 'شاي' }),
      product('mocha', [variant('m', 5000)], { name: 'موكا', available: false }),
      product('old', [variant('o', 1000)], { name: 'قديم', active: false }),
    ],
  };
  const item = (productId: string, variantId: string, quantity = 1, optionIds: string[] = []) => ({
    product_id: productId,
    variant_id: variantId,
    option_ids: optionIds,
    quantity,
  });
  const view = (items: GuestOrderRequestDto['items'], cat: typeof catalog | null = catalog) =>
    buildRequestView(request('r', { items }), cat, [table(1, '1')]);

  it('names and prices each line, totalling the available ones', () => {
    const got = view([item('latte', 'large', 2, ['oat']), item('tea', 'cup')]);
    expect(got.lines).toEqual([
      { index: 0, productName: 'لاتيه', variantName: 'كبير', extras: ['شوفان'], quantity: 2, lineTotalMinor: 9000, unavailable: false },
      { index: 1, productName: 'شاي', variantName: 'cup', extras: [], quantity: 1, lineTotalMinor: 1500, unavailable: false },
    ]);
    expect(got).toMatchObject({ availableIndexes: [0, 1], totalMinor: 10500, hasUnavailable: false, allUnavailable: false });
    expect(acceptModeOf(got)).toBe('all');
  });

  it.each([
    ['a stopped product', item('mocha', 'm'), { productName: 'موكا' }],
    ['an inactive product', item('old', 'o'), { productName: 'قديم' }],
    ['a product gone from the menu', item('gone', 'x'), { productName: 'صنف اتشال من المنيو', variantName: null }],
    ['a variant gone', item('tea', 'mug'), { productName: 'شاي', variantName: null }],
    ['a stopped option', item('latte', 'small', 1, ['soy']), { extras: ['soy'] }],
    ['an unknown option', item('latte', 'small', 1, ['what']), { extras: ['؟'] }],
  ])('%s cannot be served: no total, left out of "accept what is available"', (_, bad, names) => {
    const got = view([item('tea', 'cup', 2), bad]);
    expect(got.lines[1]).toMatchObject({ ...names, unavailable: true, lineTotalMinor: null });
    expect(got).toMatchObject({ availableIndexes: [0], totalMinor: 3000, hasUnavailable: true, allUnavailable: false });
    expect(acceptModeOf(got)).toBe('available');
  });

  it('offers nothing to accept when no line can be served, or without a catalogue', () => {
    const stopped = view([item('mocha', 'm')]);
    expect(stopped).toMatchObject({ availableIndexes: [], totalMinor: 0, allUnavailable: true });
    expect(acceptModeOf(stopped)).toBe('none');
    expect(acceptModeOf(view([item('tea', 'cup')], null))).toBe('none');
  });
});

describe('folding re-read orders into the workspace', () => {
  const local = [order(1, { source: 'qr', status: 'draft', version: 3 }), order(2, { client_reference: 'أوفلاين' })];

  it.each([
    ['a newer guest order replaces the local copy', order(1, { source: 'qr', status: 'confirmed', version: 4 }), 'confirmed'],
    ['an older guest order does not', order(1, { source: 'qr', status: 'cancelled', version: 2 }), 'draft'],
    ['the same version does not', order(1, { source: 'qr', status: 'cancelled', version: 3 }), 'draft'],
    ['a counter order is ignored', order(1, { source: 'pos', status: 'cancelled', version: 9 }), 'draft'],
    ['an order without a source is ignored', order(1, { status: 'cancelled', version: 9 }), 'draft'],
  ])('%s', (_, fetched, status) => {
    const next = foldGuestOrders(local, [fetched]);
    expect(next.find((o) => o.id === uuid(1))?.status).toBe(status);
    expect(next).toHaveLength(2);
  });

  it('adds a guest order the workspace lacks and keeps orders only the device has', () => {
    const next = foldGuestOrders(local, [order(3, { source: 'qr', status: 'draft' }), order(4)]);
    expect(next.map((o) => o.id)).toEqual([uuid(3), uuid(1), uuid(2)]);
  });

  it('gives back the same list when nothing changes', () => {
    expect(foldGuestOrders(local, [order(1, { source: 'qr', version: 1 })])).toBe(local);
  });
});
