// The order commands, the outbox synchronisation and the shift commands against the development
// back end in this process: what the POS sends is what the back end accepts, an offline sale is
// applied once when the connection returns, also after a push whose answer was lost.

import { act, cleanup } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import {
  BRANCH,
  CASHIER,
  ORIGIN,
  TestClient,
  twoProductSale,
  useLoopbackDevServer,
  type LoopbackDevServer,
} from '../../../../../tools/devserver/src/testing.ts';
import { setPlatform, type Platform } from '../../platform/platform.ts';
import { line, mountWorkspace } from './testdata/workspace.ts';

const server = useLoopbackDevServer();

afterEach(() => {
  cleanup();
  setPlatform(null);
});

/** The platform's raw exchange over the loopback back end, carrying the terminal's session cookie. */
function loopbackPlatform(back: LoopbackDevServer, client: TestClient): Platform {
  return {
    kind: 'browser',
    async http(request) {
      const headers: Record<string, string> = { accept: 'application/json' };
      if (request.method !== 'GET') headers['origin'] = ORIGIN;
      if (client.cookie) headers['cookie'] = client.cookie;
      if (request.body !== undefined) headers['content-type'] = 'application/json';
      const res = await fetch(`${back.base}/api${request.path}`, { method: request.method, headers, body: request.body });
      const cookie = res.headers.get('set-cookie');
      if (cookie) client.cookie = cookie.split(';')[0] ?? '';
      return { status: res.status, text: await res.text() };
    },
    openOfflineStore: () => Promise.reject(new Error('not used')),
    printing: { printReceipt: () => 'dispatched', claimAutoPrint: () => true, ownsAutoPrint: false, ownsPrintLog: false },
    setBusy: () => undefined,
    clockTrusted: () => true,
  };
}

/** Espresso twice and a cappuccino with sugar, as cart lines priced as the back end prices them. */
function saleCart() {
  const { lines, total } = twoProductSale();
  const [espresso, cappuccino] = lines;
  return {
    total,
    cart: [
      line(espresso!.product_id, espresso!.variant_id, espresso!.quantity, 4500),
      line(cappuccino!.product_id, cappuccino!.variant_id, 1, total - 9000, cappuccino!.note ?? null, cappuccino!.option_ids),
    ],
  };
}

describe('a sale against the development back end', () => {
  it('online: shift, confirm, exact cash; offline: one batch of n + 2 and one cash settle, applied once after a lost answer', async () => {
    const client = new TestClient(server);
    const offlineGrant = await client.openTerminal(CASHIER);
    setPlatform(loopbackPlatform(server, client));
    const store = await IndexedDbOfflineStore.open(new IDBFactory());
    const first = saleCart();
    const ws = mountWorkspace({ branchId: BRANCH, deviceId: client.deviceId, shift: null, store, cart: first.cart });

    expect(await act(() => ws.state().shifts.handleOpenShift(''))).toBe(true);
    await ws.confirm();
    await ws.idle();
    const [sold] = ws.state().orders;
    expect(sold).toMatchObject({ status: 'confirmed', order_number: 1, total_minor: first.total });
    await ws.pay([sold!]);
    await ws.idle();
    expect(ws.errorText()).toBeNull();
    expect(ws.state().commands.backgroundOps).toEqual([]);
    expect(ws.receipts).toHaveLength(1);
    expect(server.dev.state.settlements.size).toBe(1);
    expect(server.dev.state.receipts.size).toBe(1);

    ws.rerender({ online: false, grant: offlineGrant });
    act(() => ws.state().setCart(saleCart().cart));
    await ws.confirm();
    const queued = ws.state().orders[0]!;
    expect(queued.client_reference).toBe('أوفلاين');
    await ws.pay([queued]);
    expect(ws.errorText()).toBeNull();
    const outbox = await store.listOutbox(BRANCH);
    expect(outbox.map((item) => item.command_type)).toEqual([
      'order.create_draft',
      'order.add_line',
      'order.add_line',
      'order.confirm',
      'payment.settle',
    ]);

    await client.call('POST', '/__test/sync/apply-then-drop', { times: 1 });
    ws.rerender({ online: true, grant: offlineGrant });
    await act(() => ws.state().sync.syncAndList());
    expect((await store.listOutbox(BRANCH)).map((item) => item.status)).toContain('unknown');
    const settled = await act(() => ws.state().sync.syncAndList());
    expect(settled?.map((item) => item.status)).toEqual(Array(5).fill('accepted'));
    expect(server.dev.state.orders.size).toBe(2);
    expect(server.dev.state.settlements.size).toBe(2);
    const operations = [...server.dev.state.operations.values()];
    expect(operations.filter((op) => op.status === 'accepted')).toHaveLength(5);
    expect(new Set(operations.map((op) => op.command_id)).size).toBe(operations.length);
  });
});
