import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import {
  AcceptGuestOrderCommand,
  AcknowledgeTableCallCommand,
  GuestOrderItem,
  GuestOrderRequestBody,
  IssueTableCodeCommand,
  acceptedLines,
} from './guest-table.ts';

const item = (extra: object = {}) => ({ product_id: id(1), variant_id: id(2), option_ids: [], quantity: 1, ...extra });

describe('strict guest records', () => {
  it.each([
    ['GuestOrderItem', GuestOrderItem, item({ price_minor: 1 })],
    ['AcknowledgeTableCallCommand', AcknowledgeTableCallCommand, { command_id: id(1), note: 'x' }],
    ['AcceptGuestOrderCommand', AcceptGuestOrderCommand, { command_id: id(1), order_id: id(2), total: 5 }],
    ['IssueTableCodeCommand', IssueTableCodeCommand, { command_id: id(1), code_id: id(2), token_hash: 'a'.repeat(64), token: 'x' }],
    ['GuestOrderRequestBody', GuestOrderRequestBody, { request_id: id(1), items: [item()], table_id: id(9) }],
  ])('%s refuses an extra key', (_, schema, input) => {
    expect(refusals(schema, input)).toEqual([{ path: '', message: expect.any(String) }]);
  });

  it('refuses repeated options and too many of one line', () => {
    expect(refusals(GuestOrderItem, item({ option_ids: [id(5), id(5)] }))).toEqual([
      { path: 'option_ids', message: 'option_ids must be unique' },
    ]);
    expect(refusals(GuestOrderItem, item({ quantity: 11 })).map((r) => r.path)).toEqual(['quantity']);
  });

  it('bounds a request at 40 items in total', () => {
    const items = (quantity: number) => Array.from({ length: 4 }, () => item({ quantity }));
    expect(refusals(GuestOrderRequestBody, { request_id: id(1), items: items(10) })).toEqual([]);
    expect(refusals(GuestOrderRequestBody, { request_id: id(1), items: [...items(10), item()] })).toEqual([
      { path: 'items', message: 'at most 40 items in total' },
    ]);
  });
});

describe('accepting a guest request', () => {
  const accept = (line_indexes: unknown) => ({ command_id: id(1), order_id: id(2), line_indexes });

  it.each([
    [[], 'line_indexes'],
    [[20], 'line_indexes.0'],
    [[-1], 'line_indexes.0'],
    [[1, 1], 'line_indexes'],
  ])('refuses line_indexes %j at %s', (indexes, path) => {
    expect(refusals(AcceptGuestOrderCommand, accept(indexes)).map((r) => r.path)).toEqual([path]);
  });

  it('names the repeated line', () => {
    expect(refusals(AcceptGuestOrderCommand, accept([1, 1]))).toEqual([{ path: 'line_indexes', message: 'line_indexes must be unique' }]);
  });

  it('keeps the chosen lines in request order, or all of them', () => {
    const command = parsed(AcceptGuestOrderCommand, accept([3, 0]));
    expect(acceptedLines(['a', 'b', 'c', 'd'], command.line_indexes)).toEqual(['a', 'd']);
    expect(acceptedLines(['a', 'b'], undefined)).toEqual(['a', 'b']);
  });
});
