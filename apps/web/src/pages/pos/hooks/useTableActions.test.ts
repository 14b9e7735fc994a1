import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import { CommandAttempts } from '../../../lib/command-id.ts';
import { messageFor } from '../../../lib/messages.ts';
import { FakePosBackEnd, useFakePosBackEnd, BRANCH, DEVICE } from '../testdata/fake-pos-backend.ts';
import { order, table, tableSession } from '../testdata/records.ts';
import { useTableActions, type TableActionsDeps } from './useTableActions.ts';

let back: FakePosBackEnd;
useFakePosBackEnd((fresh) => (back = fresh));

const free = table(1, '1');
const busy = table(2, '2');

function mount(initial: TableSessionDto[] = []) {
  let sessions = initial;
  const spies = {
    setBusy: vi.fn(),
    setError: vi.fn(),
    notify: vi.fn(),
    setServiceMode: vi.fn(),
    setSelectedTableSessionId: vi.fn(),
    setActiveTab: vi.fn(),
    setOverlay: vi.fn(),
    onTablesFreed: vi.fn(),
  };
  const deps = (): TableActionsDeps => ({
    branchId: BRANCH,
    deviceId: DEVICE,
    tableSessions: sessions,
    setTableSessions: (next) => {
      sessions = typeof next === 'function' ? next(sessions) : next;
      view.rerender();
    },
    commandAttempts: attempts,
    ...spies,
  });
  const attempts = new CommandAttempts();
  const view = renderHook(() => useTableActions(deps()));
  return { ...spies, actions: () => view.result.current, sessions: () => sessions };
}

const opens = () => back.requests.filter((r) => r.path === `/v1/branches/${BRANCH}/table-sessions` && r.method === 'POST');

describe('table actions', () => {
  it('a busy table is selected without a request', async () => {
    const held = tableSession(20, busy.id);
    const t = mount([held]);
    await act(() => t.actions().selectTable(busy));
    expect(back.requests).toEqual([]);
    expect(t.setServiceMode).toHaveBeenCalledWith('dine_in');
    expect(t.setSelectedTableSessionId).toHaveBeenCalledWith(held.id);
    expect(t.setOverlay).toHaveBeenCalledWith(null);
    expect(t.notify).toHaveBeenCalledWith('الطلب الجاي على ترابيزة \u20682\u2069');
  });

  it('a free table opens one check even when its answer was lost and it is tapped again', async () => {
    back.fail(`/v1/branches/${BRANCH}/table-sessions`, 'drop');
    const t = mount();
    await act(() => t.actions().selectTable(free));
    expect(t.sessions()).toEqual([]);
    expect(t.setSelectedTableSessionId).not.toHaveBeenCalled();
    expect(t.setError).toHaveBeenLastCalledWith(expect.objectContaining({ code: 'NETWORK' }));
    await act(() => t.actions().selectTable(free));
    const [lost, retry] = opens();
    expect(retry!.body).toEqual({ ...lost!.body, device_id: DEVICE, table_id: free.id });
    expect(retry!.body!['command_id']).toBe(lost!.body!['command_id']);
    expect(t.sessions().map((s) => s.table_id)).toEqual([free.id]);
    expect(t.setSelectedTableSessionId).toHaveBeenLastCalledWith(t.sessions()[0]!.id);
    expect(t.notify).toHaveBeenLastCalledWith('اتفتح شيك على ترابيزة \u20681\u2069');
    expect(t.setBusy.mock.calls.map(([b]) => b)).toEqual([true, false, true, false]);

  });

  it('frees a table with its version, and a refusal keeps it busy with the message', async () => {
    const held = tableSession(30, busy.id);
    back.tableSessions = [held];
    back.orders.set('o1', order(1, { id: 'o1', table_session_id: held.id, status: 'draft' }));
    const t = mount([held]);
    await act(() => t.actions().handleFreeTable(held));
    expect(t.sessions()).toEqual([held]);
    expect(messageFor(t.setError.mock.calls.at(-1)![0])).toBe('الترابيزة لسه عليها طلبات مفتوحة. حصّلها أو انقلها قبل القفل.');
    expect(t.onTablesFreed).not.toHaveBeenCalled();

    back.orders.clear();
    await act(() => t.actions().handleFreeTable(held));
    const closes = back.requests.filter((r) => r.path === `/v1/table-sessions/${held.id}/close`);
    expect(closes.map((r) => r.body!['expected_version'])).toEqual([1, 1]);
    expect(t.sessions()).toEqual([]);
    expect(t.onTablesFreed).toHaveBeenCalledWith(new Set([held.id]));
    expect(t.notify).toHaveBeenCalledWith('الترابيزة بقت متاحة ✓');
  });
});
