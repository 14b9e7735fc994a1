import { describe, expect, it } from 'vitest';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import { groupOrdersByTable, sessionsFreedBy, type TableOrder } from './table-collect.ts';

const order = (id: string, status: string, session: string | null, total = 1000): TableOrder => ({
  id,
  status,
  table_session_id: session,
  total_minor: total,
});
const session = (id: string, tableId: string) => ({ id, table_id: tableId }) as TableSessionDto;
const table = (id: string, label: string) => ({ id, label }) as TableDto;

describe('groupOrdersByTable', () => {
  const sessions = [session('s1', 't1'), session('s2', 't-gone'), session('s3', 't3')];
  const tables = [table('t1', '1'), table('t3', '3')];

  it('groups confirmed checks per session in session order, with their total and a null table when unknown', () => {
    const orders = [
      order('a', 'confirmed', 's2', 500),
      order('b', 'confirmed', 's1', 1200),
      order('c', 'draft', 's1'),
      order('d', 'completed', 's3'),
      order('e', 'confirmed', null),
      order('f', 'confirmed', 's1', 300),
    ];
    const groups = groupOrdersByTable(orders, sessions, tables);
    expect(groups.map((g) => [g.session.id, g.table?.label ?? null, g.orders.map((o) => o.id), g.totalMinor])).toEqual([
      ['s1', '1', ['b', 'f'], 1500],
      ['s2', null, ['a'], 500],
    ]);
  });
});

describe('sessionsFreedBy', () => {
  it.each([
    ['paying one of two checks keeps the table', ['a'], []],
    ['paying both frees it', ['a', 'b'], ['s1']],
    ['a takeaway frees nothing', ['t'], []],
    ['a remaining draft keeps its table', ['c'], []],
    ['a completed neighbour does not', ['e'], ['s3']],
  ])('%s', (_, paid, freed) => {
    const orders = [
      order('a', 'confirmed', 's1'),
      order('b', 'confirmed', 's1'),
      order('c', 'confirmed', 's2'),
      order('d', 'draft', 's2'),
      order('e', 'confirmed', 's3'),
      order('f', 'completed', 's3'),
      order('t', 'confirmed', null),
    ];
    expect([...sessionsFreedBy(paid, orders)]).toEqual(freed);
  });
});
