import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { setPlatform, type SettledSale } from '../../../platform/platform.ts';
import { FakePosBackEnd } from '../testdata/fake-pos-backend.ts';
import { useReceipt } from './useReceipt.ts';

let back: FakePosBackEnd;
const told: string[] = [];

beforeEach(() => {
  back = new FakePosBackEnd();
  told.length = 0;
  const platform = back.platform();
  setPlatform({
    ...platform,
    printing: {
      ...platform.printing,
      saleSettled: (sale: SettledSale) => {
        told.push(`${sale.settlementId}:${back.requests.length}`);
      },
    },
  });
});
afterEach(() => {
  cleanup();
  setPlatform(null);
});

const order = (id: string) => ({ id, order_number: 4 }) as OrderDto;
const settle = (...ids: string[]) =>
  back.http({
    method: 'POST',
    path: '/v1/branches/b/settlements',
    body: JSON.stringify({ command_id: `cmd-${ids.join()}`, kind: 'final', order_ids: ids, tenders: [{ method: 'cash', amount_minor: 5000, tendered_minor: 6000 }] }),
    signal: new AbortController().signal,
  });
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('useReceipt', () => {
  it("tells the platform of a sale before fetching, then shows the sale's receipt with its orders", async () => {
    for (const o of ['o1']) back.orders.set(o, { ...order(o), status: 'confirmed' } as OrderDto);
    await settle('o1');
    back.requests.length = 0;
    const { result } = renderHook(() => useReceipt());
    act(() => result.current.loadReceipt('settlement-1', [order('o1')]));
    expect(told).toEqual(['settlement-1:0']);
    expect(result.current.receiptLookup).toEqual({ key: 'settlement-1', status: 'loading' });
    await flush();
    expect(result.current).toMatchObject({ source: 'sale', receiptLookup: null, receiptOrders: [order('o1')] });
    expect(result.current.receipt?.receipt_number).toBe(1);
  });

  it('shows a failed fetch as failed; retry runs the same request again', async () => {
    back.orders.set('o1', { ...order('o1'), status: 'confirmed' } as OrderDto);
    await settle('o1');
    back.fail('/v1/settlements', 'network');
    const { result } = renderHook(() => useReceipt());
    act(() => result.current.loadReceipt('settlement-1'));
    await flush();
    expect(result.current.receiptLookup).toEqual({ key: 'settlement-1', status: 'failed' });
    act(() => result.current.retry());
    await flush();
    expect(result.current.receipt?.id).toBe('receipt-1');
    expect(told).toHaveLength(2);
  });

  it('of two quick reprints shows only the second, whichever answer comes first; a reprint tells no sale', async () => {
    for (const o of ['o1', 'o2']) back.orders.set(o, { ...order(o), status: 'confirmed' } as OrderDto);
    await settle('o1');
    await settle('o2');
    back.fail('/v1/orders/o1/settlements', 'hold');
    const { result } = renderHook(() => useReceipt());
    act(() => result.current.loadReceiptForOrder(order('o1')));
    act(() => result.current.loadReceiptForOrder(order('o2')));
    await flush();
    expect(result.current.receipt?.id).toBe('receipt-2');
    back.release();
    await flush();
    expect(result.current).toMatchObject({ source: 'reprint', receiptOrders: [order('o2')], receiptLookup: null });
    expect(result.current.receipt?.id).toBe('receipt-2');
    expect(told).toEqual([]);
  });

  it.each([
    ['no final settlement', () => undefined],
    ['an unreadable receipt', () => back.receipts.set('settlement-1', { id: 'r', receipt_number: 'one' })],
  ])('fails a reprint with %s', async (_, damage) => {
    back.orders.set('o1', { ...order('o1'), status: 'confirmed' } as OrderDto);
    if (_ !== 'no final settlement') await settle('o1');
    damage();
    const { result } = renderHook(() => useReceipt());
    act(() => result.current.loadReceiptForOrder(order('o1')));
    await flush();
    expect(result.current.receiptLookup).toEqual({ key: 'order:o1', status: 'failed' });
  });

  it('dismiss hides the bar and drops a late answer', async () => {
    back.orders.set('o1', { ...order('o1'), status: 'confirmed' } as OrderDto);
    await settle('o1');
    back.fail('/v1/settlements', 'hold');
    const { result } = renderHook(() => useReceipt());
    act(() => result.current.loadReceipt('settlement-1'));
    act(() => result.current.dismiss());
    back.release();
    await flush();
    expect(result.current.receipt).toBeNull();
    expect(result.current.receiptLookup).toBeNull();
  });
});
