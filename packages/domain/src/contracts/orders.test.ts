import { describe, expect, it } from 'vitest';
import { MoneyError } from '../money.ts';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { OrderCommandEnvelope, OrderTotalError, assertPayableTotal } from './orders.ts';
import { RefundCommand, SettleOrdersCommand, readReceiptContent } from './payments.ts';

const envelope = (type: string, payload: unknown, extra: object = {}) => ({
  command_id: id(1),
  branch_id: id(2),
  occurred_at: '2026-03-01T10:00:00.000Z',
  aggregate_id: id(3),
  type,
  expected_version: 1,
  payload,
  ...extra,
});
const line = (extra: object = {}) => ({ product_id: id(10), variant_id: id(11), quantity: 1, ...extra });
const paths = (input: unknown) => refusals(OrderCommandEnvelope, input).map((r) => r.path);

describe('order commands', () => {
  it('reads an absent create-draft version and schema version as 0 and 1', () => {
    const { expected_version: _drop, ...draft } = envelope('order.create_draft', { service_mode: 'takeaway' });
    expect(parsed(OrderCommandEnvelope, draft)).toMatchObject({
      schema_version: 1,
      expected_version: 0,
      payload: { service_mode: 'takeaway', is_test: false },
    });
    expect(paths(envelope('order.create_draft', { service_mode: 'takeaway' }))).toEqual(['expected_version']);
  });

  it('accepts a confirm without a payload', () => {
    const { payload: _drop, ...confirm } = envelope('order.confirm', undefined);
    expect(parsed(OrderCommandEnvelope, confirm).payload).toEqual({});
  });

  it('drops unknown keys instead of refusing them', () => {
    const command = parsed(OrderCommandEnvelope, { ...envelope('order.add_line', { ...line(), colour: 'red' }), extra: 1 });
    expect(command).not.toHaveProperty('extra');
    expect(command.payload).not.toHaveProperty('colour');
  });

  it.each([
    ['quantity 0', envelope('order.add_line', line({ quantity: 0 })), ['payload.quantity']],
    ['quantity 100', envelope('order.add_line', line({ quantity: 100 })), ['payload.quantity']],
    ['51 option ids', envelope('order.add_line', line({ option_ids: Array.from({ length: 51 }, (_, i) => id(100 + i)) })), ['payload.option_ids']],
    ['a note of 141 units', envelope('order.add_line', line({ note: ` ${'n'.repeat(141)} ` })), ['payload.note']],
    ['a note of spaces only', envelope('order.add_line', line({ note: '   ' })), ['payload.note']],
    ['a client reference of 21 units', envelope('order.create_draft', { service_mode: 'dine_in', client_reference: 'r'.repeat(21) }, { expected_version: 0 }), ['payload.client_reference']],
    ['an unknown type', envelope('order.refund', {}), ['type']],
    ['schema version 2', envelope('order.confirm', {}, { schema_version: 2 }), ['schema_version']],
    ['a batch of no lines', envelope('order.add_batch', { lines: [] }), ['payload.lines']],
    ['an override PIN of 3 digits', envelope('order.cancel', { reason: 'late', manager_override: { staff_id: id(4), pin: '123' } }), ['payload.manager_override.pin']],
    ['an override PIN of 7 digits', envelope('order.cancel', { reason: 'late', manager_override: { staff_id: id(4), pin: '1234567' } }), ['payload.manager_override.pin']],
    ['an override PIN in Arabic digits', envelope('order.cancel_line', { line_id: id(5), reason: 'late', manager_override: { staff_id: id(4), pin: '١٢٣٤' } }), ['payload.manager_override.pin']],
  ])('refuses %s', (_, input, expected) => {
    expect(paths(input)).toEqual(expected);
  });

  it('refuses a command id that is not a UUID, or a UUID of version 0', () => {
    for (const commandId of ['order-1', '8c0b2a4e-1f3d-0b6a-9c2e-000000000001']) {
      expect(refusals(OrderCommandEnvelope, envelope('order.confirm', {}, { command_id: commandId }))).toEqual([
        { path: 'command_id', message: 'command_id must be a UUID' },
      ]);
    }
  });

  it('fills the waste classification by command', () => {
    expect(parsed(OrderCommandEnvelope, envelope('order.cancel', { reason: ' late ' })).payload).toEqual({
      reason: 'late',
      waste_classification: 'none',
    });
    expect(parsed(OrderCommandEnvelope, envelope('order.cancel_line', { line_id: id(5), reason: 'spilt' })).payload).toMatchObject({
      waste_classification: 'waste',
    });
  });
});

describe('zero totals', () => {
  it('refuses to confirm or settle an order that totals 0 with a code of its own', () => {
    expect(() => assertPayableTotal(0)).toThrow(OrderTotalError);
    try {
      assertPayableTotal(0);
    } catch (error) {
      expect(error).toMatchObject({ name: 'OrderTotalError', code: 'ORDER_TOTAL_ZERO' });
    }
    expect(assertPayableTotal(1)).toBe(1);
    expect(() => assertPayableTotal(0.5)).toThrow(MoneyError);
  });
});

describe('settlements and refunds', () => {
  const cash = (amount: number, tendered: number) => ({ method: 'cash', amount_minor: amount, tendered_minor: tendered });
  const settle = (extra: object = {}) => ({
    command_id: id(1),
    shift_id: id(2),
    order_ids: [id(3)],
    tenders: [cash(5000, 5000)],
    ...extra,
  });

  it('fills the kind and the test flag', () => {
    expect(parsed(SettleOrdersCommand, settle())).toMatchObject({ kind: 'final', is_test: false });
  });

  it.each([
    ['tendered below the amount', settle({ tenders: [cash(5001, 5000)] }), [{ path: 'tenders.0.tendered_minor', message: 'tendered_minor must be at least amount_minor' }]],
    ['a kind of partial', settle({ kind: 'partial' }), [{ path: 'kind', message: expect.any(String) }]],
    ['no tenders', settle({ tenders: [] }), [{ path: 'tenders', message: expect.any(String) }]],
    ['11 tenders', settle({ tenders: Array.from({ length: 11 }, () => cash(1, 1)) }), [{ path: 'tenders', message: expect.any(String) }]],
    ['51 orders', settle({ order_ids: Array.from({ length: 51 }, (_, i) => id(i)) }), [{ path: 'order_ids', message: expect.any(String) }]],
    ['a tender of 0', settle({ tenders: [{ method: 'card_external', amount_minor: 0 }] }), [{ path: 'tenders.0.amount_minor', message: expect.any(String) }]],
  ])('refuses %s', (_, input, expected) => {
    expect(refusals(SettleOrdersCommand, input)).toEqual(expected);
  });

  it.each([
    ['equal cash amounts', settle({ tenders: [cash(5000, 5000)] })],
    ['a card without reference', settle({ tenders: [{ method: 'card_external', amount_minor: 5000 }] })],
    ['a combined payment', settle({ kind: 'combined' })],
  ])('accepts %s', (_, input) => {
    expect(refusals(SettleOrdersCommand, input)).toEqual([]);
  });

  it('checks a refund override like a cancellation override', () => {
    const refund = { command_id: id(1), shift_id: id(2), settlement_id: id(3), amount_minor: 100, method: 'cash', reason: 'cold' };
    expect(refusals(RefundCommand, refund)).toEqual([]);
    expect(refusals(RefundCommand, { ...refund, manager_override: { staff_id: id(4), pin: '12a4' } }).map((r) => r.path)).toEqual([
      'manager_override.pin',
    ]);
  });
});

describe('receipt content', () => {
  it('reads amounts as missing rather than 0 and tells cash sales', () => {
    expect(
      readReceiptContent({
        total_minor: 7550.5,
        payments: [{ method: 'card_external', amount_minor: '10' }, { method: 'cash', amount_minor: 7550, tendered_minor: 10000, change_minor: 2450 }, 'junk'],
      }),
    ).toEqual({
      totalMinor: undefined,
      isCashSale: true,
      payments: [
        { method: 'card_external', amountMinor: undefined, tenderedMinor: undefined, changeMinor: undefined },
        { method: 'cash', amountMinor: 7550, tenderedMinor: 10000, changeMinor: 2450 },
      ],
    });
    expect(readReceiptContent({})).toEqual({ totalMinor: undefined, payments: [], isCashSale: false });
  });
});
