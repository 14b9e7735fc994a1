import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { GuestOrderRequestDto } from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { BY_CODE } from '../../../lib/messages.ts';
import { setPlatform } from '../../../platform/platform.ts';
import { GUEST_COPY } from '../guest-activity-copy.ts';
import { buildRequestView, type GuestDraft } from '../guest-activity-view.ts';
import { product, variant } from '../testdata/catalog.ts';
import { FakeGuestBackEnd, type GuestFault } from '../testdata/fake-guest-backend.ts';
import { order, uuid } from '../testdata/records.ts';
import { useGuestRequestActions } from './useGuestRequestActions.ts';

const BRANCH = uuid(900);
const DEVICE = uuid(800);
const catalog = {
  modifier_groups: [],
  products: [product('tea', [variant('cup', 1500)]), product('mocha', [variant('m', 5000)], { available: false })],
};
const item = (productId: string, variantId: string) => ({ product_id: productId, variant_id: variantId, option_ids: [], quantity: 1 });
const guestRequest: GuestOrderRequestDto = {
  id: 'req-1',
  table_id: 't1',
  items: [item('tea', 'cup'), item('mocha', 'm'), item('tea', 'cup')],
  created_at: '2026-07-01T12:00:00.000Z',
  expires_at: '2026-07-01T12:10:00.000Z',
};

let back: FakeGuestBackEnd;
beforeEach(() => {
  back = new FakeGuestBackEnd();
  setPlatform(back.platform());
});
afterEach(() => {
  cleanup();
  setPlatform(null);
});

function mount(initial: { online?: boolean } = {}) {
  const seen = {
    removedCalls: [] as string[],
    removedRequests: [] as string[],
    drafts: [] as OrderDto[],
    confirmed: [] as OrderDto[],
    orderReads: 0,
    catalogReads: 0,
  };
  const props = { online: initial.online ?? true };
  const hook = renderHook(
    ({ online }: { online: boolean }) =>
      useGuestRequestActions({
        branchId: BRANCH,
        deviceId: DEVICE,
        online,
        catalog: null,
        refreshCatalog: async () => {
          seen.catalogReads += 1;
        },
        removeCall: (id) => seen.removedCalls.push(id),
        removeRequest: (id) => seen.removedRequests.push(id),
        refreshOrders: () => {
          seen.orderReads += 1;
        },
        onDraft: (o) => seen.drafts.push(o),
        onConfirmed: (o) => seen.confirmed.push(o),
      }),
    { initialProps: props },
  );
  /** Runs an action and lets its request and answer settle. */
  const act_ = async (run: (a: typeof hook.result.current) => void) => {
    await act(async () => {
      run(hook.result.current);
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
      await new Promise((r) => setTimeout(r, 0));
    });
  };
  return { hook, seen, act: act_, actions: () => hook.result.current };
}

const view = buildRequestView(guestRequest, catalog, []);
const bodies = (path: string) => back.sent(path).map((r) => r.body!);

describe('acknowledging a call', () => {
  it.each<[string, GuestFault | null, boolean, string | undefined]>([
    ['answered', null, true, undefined],
    ['already answered elsewhere', { status: 409, code: 'TABLE_CALL_HANDLED' }, true, undefined],
    ['a lost reply', 'drop', false, BY_CODE.NETWORK],
    ['a refusal', { status: 403, code: 'FORBIDDEN' }, false, BY_CODE.FORBIDDEN],
  ])('%s', async (_, fault, removed, error) => {
    if (fault) back.fail('/v1/table-calls', fault);
    const { seen, act, actions } = mount();
    await act((a) => a.acknowledge('call-1'));
    expect(seen.removedCalls.includes('call-1')).toBe(removed);
    expect(actions().errors['call:call-1']).toBe(error);
    expect(actions().busy.size).toBe(0);
  });

  it('retries a lost reply with the same command id, and starts a new one once done', async () => {
    back.fail('/v1/table-calls', 'drop');
    const { act } = mount();
    await act((a) => a.acknowledge('call-1'));
    await act((a) => a.acknowledge('call-1'));
    await act((a) => a.acknowledge('call-1'));
    const ids = bodies('/v1/table-calls').map((b) => b['command_id']);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[2]).not.toBe(ids[1]);
  });
});

describe('accepting a request', () => {
  it('sends only the available indexes, names one draft and hands it over', async () => {
    const { seen, act, actions } = mount();
    await act((a) => a.accept(guestRequest, 'available', view));
    expect(bodies('/v1/guest-order-requests/req-1/accept')).toEqual([
      { command_id: expect.any(String), order_id: expect.any(String), line_indexes: [0, 2] },
    ]);
    expect(seen.removedRequests).toEqual(['req-1']);
    expect(seen.drafts.map((d) => d.id)).toEqual([bodies('/v1/guest-order')[0]!['order_id']]);
    expect(actions().attempted.size).toBe(0);
  });

  it('sends no indexes for "all", nothing for "none"', async () => {
    const { act } = mount();
    await act((a) => a.accept(guestRequest, 'none', view));
    expect(back.requests).toEqual([]);
    await act((a) => a.accept(guestRequest, 'all', view));
    expect(Object.keys(bodies('/v1/guest-order')[0]!).sort()).toEqual(['command_id', 'order_id']);
  });

  it('after a lost reply looks for the draft, and a retry names the same draft with the same command id', async () => {
    back.fail('/v1/guest-order-requests', 'drop');
    const { seen, act, actions } = mount();
    await act((a) => a.accept(guestRequest, 'available', view));
    expect(seen.orderReads).toBe(1);
    expect(actions().errors['request:req-1']).toBe(BY_CODE.NETWORK);
    expect(actions().attempted.has('req-1')).toBe(true);
    await act((a) => a.accept(guestRequest, 'available', view));
    const [first, second] = bodies('/v1/guest-order');
    expect(second).toEqual(first);
    // applied once: the back end answered the replay with the first draft
    expect(back.orders).toHaveLength(1);
    expect(seen.drafts.map((d) => d.id)).toEqual([first!['order_id']]);
  });

  it.each<[string, GuestFault, { removed: boolean; error?: string; notice: string | null; catalogReads: number; attempted: boolean }]>([
    ['decided elsewhere', { status: 409, code: 'GUEST_REQUEST_DECIDED' }, { removed: true, notice: GUEST_COPY.decidedElsewhere, catalogReads: 0, attempted: false }],
    ['a product out on the server', { status: 409, code: 'PRODUCT_UNAVAILABLE' }, { removed: false, error: GUEST_COPY.serverUnavailable, notice: null, catalogReads: 1, attempted: false }],
    ['a refusal', { status: 403, code: 'FORBIDDEN' }, { removed: false, error: BY_CODE.FORBIDDEN, notice: null, catalogReads: 0, attempted: true }],
  ])('%s', async (_, fault, outcome) => {
    back.fail('/v1/guest-order-requests', fault);
    const { seen, act, actions } = mount();
    await act((a) => a.accept(guestRequest, 'all', view));
    expect(seen.removedRequests.includes('req-1')).toBe(outcome.removed);
    expect(actions().errors['request:req-1']).toBe(outcome.error);
    expect(actions().notice).toBe(outcome.notice);
    expect(seen.catalogReads).toBe(outcome.catalogReads);
    expect(actions().attempted.has('req-1')).toBe(outcome.attempted);
    expect(seen.drafts).toEqual([]);
  });

  it('a new intent after a settled one names a new draft', async () => {
    back.fail('/v1/guest-order-requests', { status: 409, code: 'GUEST_REQUEST_DECIDED' });
    const { act } = mount();
    await act((a) => a.accept(guestRequest, 'all', view));
    await act((a) => a.accept(guestRequest, 'all', view));
    const [first, second] = bodies('/v1/guest-order');
    expect(second!['order_id']).not.toBe(first!['order_id']);
  });
});

describe('rejecting a request', () => {
  it.each<[string, GuestFault | null, boolean, string | null, string | undefined]>([
    ['rejected', null, true, null, undefined],
    ['decided elsewhere', { status: 409, code: 'GUEST_REQUEST_DECIDED' }, true, GUEST_COPY.decidedElsewhere, undefined],
    ['a lost reply', 'network', false, null, BY_CODE.NETWORK],
  ])('%s', async (_, fault, removed, notice, error) => {
    if (fault) back.fail('/v1/guest-order-requests', fault);
    const { seen, act, actions } = mount();
    await act((a) => a.reject(guestRequest, 'unclear'));
    expect(bodies('/v1/guest-order-requests/req-1/reject')).toEqual([{ command_id: expect.any(String), reason: 'unclear' }]);
    expect(seen.removedRequests.includes('req-1')).toBe(removed);
    expect(actions().notice).toBe(notice);
    expect(actions().errors['request:req-1']).toBe(error);
  });
});

describe('confirming a draft', () => {
  const draftOrder = order(41, { source: 'qr', status: 'draft', version: 4, total_minor: 3000 });
  const draft: GuestDraft = { tableId: null, order: draftOrder };

  it('sends the ordinary confirm command for the draft and hands the confirmed order over', async () => {
    back.orders = [draftOrder];
    const { seen, act } = mount();
    await act((a) => a.confirm(draft));
    expect(bodies('/v1/orders/commands')).toEqual([
      {
        schema_version: 1,
        branch_id: BRANCH,
        device_id: DEVICE,
        occurred_at: expect.any(String),
        aggregate_id: draftOrder.id,
        command_id: expect.any(String),
        type: 'order.confirm',
        expected_version: 4,
        payload: { expected_total_minor: 3000 },
      },
    ]);
    expect(seen.confirmed.map((o) => o.status)).toEqual(['confirmed']);
  });

  it('retries with the same command id and moment; a failure shows on the draft', async () => {
    back.orders = [draftOrder];
    back.fail('/v1/orders/commands', { status: 503 });
    const { seen, act, actions } = mount();
    await act((a) => a.confirm(draft));
    expect(actions().errors[`draft:${draftOrder.id}`]).toBe(BY_CODE.INTERNAL);
    await act((a) => a.confirm(draft));
    const [first, second] = bodies('/v1/orders/commands');
    expect(second).toEqual(first);
    expect(seen.confirmed).toHaveLength(1);
    expect(actions().errors[`draft:${draftOrder.id}`]).toBeUndefined();
  });
});

describe('when an action may run', () => {
  it('does nothing offline', async () => {
    const { act } = mount({ online: false });
    await act((a) => {
      a.acknowledge('call-1');
      a.accept(guestRequest, 'all', view);
      a.reject(guestRequest, 'unavailable');
    });
    expect(back.requests).toEqual([]);
  });

  it('ignores a second tap on the same key while the first is in flight; other keys run', async () => {
    back.fail('/v1/table-calls/call-1', 'hold');
    const { act, actions } = mount();
    await act((a) => {
      a.acknowledge('call-1');
      a.acknowledge('call-1');
      a.acknowledge('call-2');
    });
    expect(actions().busy.has('call:call-1')).toBe(true);
    expect(back.sent('/v1/table-calls').map((r) => r.path)).toEqual([
      '/v1/table-calls/call-1/acknowledge',
      '/v1/table-calls/call-2/acknowledge',
    ]);
    back.release();
    await act(() => undefined);
    expect(actions().busy.size).toBe(0);
  });
});
