import { describe, expect, it } from 'vitest';
import type { ReceiptPrintRequest } from '@morvat/web/platform/platform';
import {
  ordersOfContext,
  receiptHasCashPayment,
  testPrintRequest,
  toPrintContext,
  toPrintPayload,
} from './print-payload';

const request = (overrides: Partial<ReceiptPrintRequest> = {}): ReceiptPrintRequest => ({
  receipt: { id: 'r-1', receipt_number: 7, extra: true },
  orders: [{ id: 'o-1', lines: [] }],
  branchName: 'وسط البلد',
  footer: '',
  copies: 2,
  source: 'sale',
  deviceId: null,
  ...overrides,
});

describe('toPrintPayload', () => {
  it('writes the seven members in order, deviceId null included, and nothing else', () => {
    const payload = toPrintPayload({ ...request(), stray: 1 } as ReceiptPrintRequest);
    expect(Object.keys(payload)).toEqual(['receipt', 'orders', 'branchName', 'footer', 'copies', 'source', 'deviceId']);
    expect(JSON.stringify(payload)).toContain('"deviceId":null');
    expect(payload.receipt).toEqual({ id: 'r-1', receipt_number: 7, extra: true });
  });
});

describe('testPrintRequest', () => {
  it('is a labelled slip numbered 0 without a total, dated by UTC', () => {
    // 00:30 in Cairo (UTC+2) is still the previous day in UTC.
    const slip = testPrintRequest('d-1', new Date('2026-03-05T22:30:00.000Z'));
    expect(slip).toEqual({
      receipt: {
        id: 'test-print',
        branch_id: 'test-print',
        settlement_id: 'test-print',
        receipt_number: 0,
        business_date: '2026-03-05',
        content: { payments: [] },
        issued_at: '2026-03-05T22:30:00.000Z',
      },
      orders: [],
      branchName: 'تجربة طباعة',
      footer: 'تجربة طباعة — ده مش إيصال',
      copies: 1,
      source: 'reprint',
      deviceId: 'd-1',
    });
    expect(testPrintRequest(null, new Date(0)).deviceId).toBeNull();
  });
});

describe('print context', () => {
  it.each([
    [{}, []],
    [{ orders: [1] }, []],
    [{ orders: [{ id: 'a' }, null] }, []],
    [{ orders: [{ id: 'a' }, []] }, []],
    [{ orders: [] }, []],
    [[{ id: 'a' }], []],
    [null, []],
    [{ orders: [{ id: 'a', lines: [1] }], other: 2 }, [{ id: 'a', lines: [1] }]],
  ])('ordersOfContext(%j) is %j', (context, orders) => {
    expect(ordersOfContext(context)).toEqual(orders);
  });

  it('reads back what toPrintContext wrote', () => {
    const orders = [{ id: 'o-1', lines: [{ status: 'active' }] }];
    expect(ordersOfContext(JSON.parse(JSON.stringify(toPrintContext(orders))))).toEqual(orders);
  });
});

describe('receiptHasCashPayment', () => {
  it.each([
    [{ payments: [{ method: 'card_external' }] }, false],
    [{ payments: [{ method: 'card_external' }, { method: 'cash' }] }, true],
    [{ payments: [{ method: 'cash' }, {}] }, false],
    [{ payments: [{ method: 'cash' }, null] }, false],
    [{ payments: 'cash' }, false],
    [{}, false],
    [null, false],
  ])('content %j gives %s', (content, cash) => {
    expect(receiptHasCashPayment({ content })).toBe(cash);
  });
});
