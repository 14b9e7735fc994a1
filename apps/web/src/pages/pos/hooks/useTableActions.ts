// The floor's two commands: opening a check on a free table and freeing a table left busy without
// an open check. Selecting a busy table sends nothing.
//
// Contract:
// - Each intent keeps its command id until the back end accepts it ("table.open:{tableId}"
//   fingerprinted by the table and the device, "table.close:{sessionId}" by the session and its
//   version), so a retry after a lost reply replays it: a table is never opened twice.
// - A failure leaves the session list and the selection as they were and becomes the workspace
//   error, which the still open dialog shows; the busy flag is cleared in every case.
// - A session the back end answers that is already listed is not added twice.
import { useCallback, useLayoutEffect, useMemo, useRef, type Dispatch, type SetStateAction } from 'react';
import { TableSessionDto, type TableDto } from '@morvat/domain/contracts/tables';
import { api } from '../../../api/client.ts';
import type { CommandAttempts } from '../../../lib/command-id.ts';
import type { PosOverlay } from '../components/PosDialogs.tsx';
import type { ServiceMode } from '../pos-shared.ts';

export interface TableActionsDeps {
  branchId: string;
  deviceId: string | null;
  tableSessions: readonly TableSessionDto[];
  setTableSessions: Dispatch<SetStateAction<TableSessionDto[]>>;
  commandAttempts: CommandAttempts;
  setBusy: (busy: boolean) => void;
  setError: (error: unknown) => void;
  notify: (text: string) => void;
  setServiceMode: (mode: ServiceMode) => void;
  setSelectedTableSessionId: (id: string | null) => void;
  setActiveTab: (tab: 'cashier' | 'operations') => void;
  setOverlay: (overlay: PosOverlay) => void;
  onTablesFreed: (sessionIds: ReadonlySet<string>) => void;
}

export interface TableActions {
  selectTable: (table: TableDto) => Promise<void>;
  handleFreeTable: (session: TableSessionDto) => Promise<void>;
}

const isolate = (text: string) => `\u2068${text}\u2069`;
const segment = encodeURIComponent;

export function useTableActions(deps: TableActionsDeps): TableActions {
  const depsRef = useRef(deps);
  useLayoutEffect(() => {
    depsRef.current = deps;
  });

  const goToTable = useCallback((session: TableSessionDto) => {
    const d = depsRef.current;
    d.setServiceMode('dine_in');
    d.setSelectedTableSessionId(session.id);
    d.setActiveTab('cashier');
    d.setOverlay(null);
  }, []);

  const selectTable = useCallback(
    async (table: TableDto) => {
      const d = depsRef.current;
      const held = d.tableSessions.find((session) => session.table_id === table.id);
      if (held) {
        goToTable(held);
        d.notify(`الطلب الجاي على ترابيزة ${isolate(table.label)}`);
        return;
      }
      d.setBusy(true);
      d.setError(null);
      const intent = `table.open:${table.id}`;
      try {
        const commandId = d.commandAttempts.idFor(intent, { table_id: table.id, device_id: d.deviceId });
        const answer = await api<{ table_session: unknown }>('POST', `/v1/branches/${segment(d.branchId)}/table-sessions`, {
          command_id: commandId,
          table_id: table.id,
          device_id: d.deviceId,
        });
        const session = TableSessionDto.parse(answer.table_session);
        const after = depsRef.current;
        after.commandAttempts.complete(intent);
        after.setTableSessions((sessions) => (sessions.some((s) => s.id === session.id) ? sessions : [...sessions, session]));
        goToTable(session);
        after.notify(`اتفتح شيك على ترابيزة ${isolate(table.label)}`);
      } catch (error) {
        depsRef.current.setError(error);
      } finally {
        depsRef.current.setBusy(false);
      }
    },
    [goToTable],
  );

  const handleFreeTable = useCallback(async (session: TableSessionDto) => {
    const d = depsRef.current;
    d.setBusy(true);
    d.setError(null);
    const intent = `table.close:${session.id}`;
    try {
      const commandId = d.commandAttempts.idFor(intent, { session_id: session.id, version: session.version });
      await api('POST', `/v1/table-sessions/${segment(session.id)}/close`, {
        command_id: commandId,
        expected_version: session.version,
      });
      const after = depsRef.current;
      after.commandAttempts.complete(intent);
      after.setTableSessions((sessions) => sessions.filter((s) => s.id !== session.id));
      after.onTablesFreed(new Set([session.id]));
      after.notify('الترابيزة بقت متاحة ✓');
    } catch (error) {
      depsRef.current.setError(error);
    } finally {
      depsRef.current.setBusy(false);
    }
  }, []);

  return useMemo(() => ({ selectTable, handleFreeTable }), [selectTable, handleFreeTable]);
}
