import { describe, expect, it } from 'vitest';
import { parsePrintPayload } from './print-payload-schema';

const payload = () => ({
  receipt: {
    id: 'r-1',
    branch_id: 'b-1',
    settlement_id: 's-1',
    receipt_number: 12,
    business_date: '2026-03-05',
    content: { total_minor: 500 },
    issued_at: '2026-03-05T10:00:00.000Z',
    extra: 'dropped',
  },
  orders: [{ id: 'o-1', order_number: 7, lines: [{ id: 'l-1', status: 'active', product_name: 'لاتيه' }] }],
  branchName: 'وسط البلد',
  footer: '',
  copies: 1,
  source: 'sale',
  deviceId: null,
  extra: 'dropped',
});

describe('parsePrintPayload', () => {
  it('keeps the request and drops the members it does not know, in orders and lines nothing', () => {
    const request = parsePrintPayload(payload())!;
    expect(Object.keys(request)).toEqual(['receipt', 'orders', 'branchName', 'footer', 'copies', 'source', 'deviceId']);
    expect(request.receipt).not.toHaveProperty('extra');
    expect(request.orders).toEqual(payload().orders);
  });

  it.each<[string, (p: ReturnType<typeof payload>) => unknown]>([
    ['no deviceId', ({ deviceId: _, ...rest }) => rest],
    ['no footer', ({ footer: _, ...rest }) => rest],
    ['a line without a status', (p) => ({ ...p, orders: [{ lines: [{ id: 'l-1' }] }] })],
    ['an order without lines', (p) => ({ ...p, orders: [{ id: 'o-1' }] })],
    ['receipt number 12.5', (p) => ({ ...p, receipt: { ...p.receipt, receipt_number: 12.5 } })],
    ['content that is an array', (p) => ({ ...p, receipt: { ...p.receipt, content: [] } })],
    ['source "kitchen"', (p) => ({ ...p, source: 'kitchen' })],
    ['copies 1.5', (p) => ({ ...p, copies: 1.5 })],
    ['null', () => null],
  ])('refuses %s', (_, change) => {
    expect(parsePrintPayload(change(payload()))).toBeNull();
  });
});
