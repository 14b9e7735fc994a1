// Table sessions: the open check of a table, to which its dine-in orders belong. The same rules
// serve the online paths, the orders of a sync push and the settlements.
//
// Invariants: a table has at most one open session; a session is closed only while none of its
// orders is confirmed or a draft; a session once closed stays closed (a table used again gets a
// new one). Every change raises the session's version by one.
import { randomUUID } from 'node:crypto';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { sessionsFreedBy } from '../../../apps/web/src/pages/pos/table-collect.ts';
import { fail } from './http.ts';
import type { DevState } from './state.ts';

export const openSessions = (state: DevState): TableSessionDto[] =>
  [...state.tableSessions.values()].filter((s) => s.status === 'open');

const openSessionOf = (state: DevState, tableId: string): TableSessionDto | undefined =>
  openSessions(state).find((s) => s.table_id === tableId);

export function requireTable(state: DevState, tableId: string): void {
  if (!state.seed.tables.some((t) => t.id === tableId)) fail(404, 'NOT_FOUND', 'table not found');
}

/** The table's open session, or a new one: a table is never opened twice. */
export function openTableSession(state: DevState, tableId: string, userId: string, at: Date): { session: TableSessionDto; created: boolean } {
  requireTable(state, tableId);
  const held = openSessionOf(state, tableId);
  if (held) return { session: held, created: false };
  const session: TableSessionDto = {
    id: randomUUID(), branch_id: state.seed.branch.id, table_id: tableId, status: 'open', opened_at: at.toISOString(),
    opened_by: userId, closed_at: null, closed_by: null, version: 1,
  };
  state.tableSessions.set(session.id, session);
  return { session, created: true };
}

const holdsOpenOrder = (state: DevState, sessionId: string): boolean =>
  [...state.orders.values()].some(
    ({ order }) => order.table_session_id === sessionId && (order.status === 'confirmed' || order.status === 'draft'),
  );

function close(state: DevState, session: TableSessionDto, userId: string, at: Date): TableSessionDto {
  const closed: TableSessionDto = {
    ...session, status: 'closed', closed_at: at.toISOString(), closed_by: userId, version: session.version + 1,
  };
  state.tableSessions.set(session.id, closed);
  return closed;
}

/** Frees a table by hand: refused while a check of it is still open. */
export function closeTableSession(state: DevState, sessionId: string, expectedVersion: number, userId: string, at: Date): TableSessionDto {
  const session = state.tableSessions.get(sessionId) ?? fail(404, 'NOT_FOUND', 'table session not found');
  if (session.status !== 'open') fail(409, 'INVALID_ORDER_STATE', 'the table session is already closed');
  if (session.version !== expectedVersion) {
    fail(409, 'VERSION_CONFLICT', `table session is at version ${session.version}, not ${expectedVersion}`);
  }
  if (holdsOpenOrder(state, session.id)) fail(409, 'TABLE_SESSION_NOT_EMPTY', 'the table still has open orders');
  return close(state, session, userId, at);
}

/**
 * The session a dine-in order goes to. A session closed meanwhile (the table was paid and freed
 * while this order was on its way, or queued offline) gives way to the table's current one, which
 * is opened when the table is free: the guests are seated with an order.
 */
export function currentSessionFor(state: DevState, sessionId: string, userId: string, at: Date): TableSessionDto {
  const named = state.tableSessions.get(sessionId.toLowerCase()) ?? fail(404, 'NOT_FOUND', 'table session not found');
  if (named.status === 'open') return named;
  return openTableSession(state, named.table_id, userId, at).session;
}

/** Closes the sessions a settlement of these orders frees, by the POS's own rule. */
export function closeSessionsFreedBy(state: DevState, paidOrderIds: readonly string[], userId: string, at: Date): void {
  const orders = [...state.orders.values()].map(({ order }) => order);
  for (const id of sessionsFreedBy(paidOrderIds, orders)) {
    const session = state.tableSessions.get(id);
    if (session?.status === 'open') close(state, session, userId, at);
  }
}
