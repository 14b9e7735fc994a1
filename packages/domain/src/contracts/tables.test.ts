import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { BulkCreateTablesCommand, CreateTableCommand, TableLabelSchema } from './tables.ts';

describe('table labels', () => {
  it.each([
    ['ترابيزة ١٢', 'ترابيزة 12'],
    ['  T\u00A0\u00A07 ', 'T 7'],
  ])('stores %j as %j', (label, stored) => {
    expect(parsed(TableLabelSchema, label)).toBe(stored);
  });

  it.each([
    ['   ', 'table label is required'],
    ['x'.repeat(21), 'must be at most 20 characters'],
    ['T\u20667', 'contains unsupported characters'],
  ])('refuses %j', (label, message) => {
    expect(refusals(TableLabelSchema, label)).toEqual([{ path: '', message }]);
  });
});

describe('table commands', () => {
  it('fills the defaults of a new table', () => {
    expect(parsed(CreateTableCommand, { command_id: id(1), label: '4' })).toEqual({
      command_id: id(1),
      zone_id: null,
      label: '4',
      seats: null,
      sort_order: 0,
    });
    expect(refusals(CreateTableCommand, { command_id: id(1), label: '4', seats: 51 }).map((r) => r.path)).toEqual(['seats']);
  });

  it('reads a bare zone name like a zone without a count', () => {
    const bulk = parsed(BulkCreateTablesCommand, { command_id: id(1), zones: [' Garden ', { name: 'Garden' }, { name: 'Roof', count: 3 }] });
    expect(bulk).toEqual({ command_id: id(1), count: 0, zones: [{ name: 'Garden' }, { name: 'Garden' }, { name: 'Roof', count: 3 }] });
    expect(refusals(BulkCreateTablesCommand, { command_id: id(1), count: 201 }).map((r) => r.path)).toEqual(['count']);
  });
});
