// The branch's open table checks: the list, opening a check on a table and freeing a table.
import { CloseTableSessionCommand, OpenTableSessionCommand } from '@morvat/domain/contracts/tables';
import { requireActor, requirePermission } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import { ok, type Route } from '../http.ts';
import type { DevState } from '../state.ts';
import { closeTableSession, openSessions, openTableSession } from '../table-sessions.ts';
import { parseWith } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

// Whoever takes orders seats guests and frees tables.
const TABLE_PERMISSION = 'order.create';

export function tableRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/table-sessions',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        return ok({ table_sessions: openSessions(state) });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/table-sessions',
      handler: (ctx) => {
        requireBranch(state, ctx.params.branchId ?? '');
        const command = parseWith(OpenTableSessionCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'table-session', commandId: command.command_id.toLowerCase(), commandType: 'table.open',
            aggregateId: command.table_id.toLowerCase(), deviceId: command.device_id?.toLowerCase() ?? null, fingerprint: command,
          },
          () => {
            const actor = requireActor(state, ctx.session);
            requirePermission(actor, TABLE_PERMISSION);
            const { session, created } = openTableSession(state, command.table_id.toLowerCase(), actor.userId, ctx.now());
            return { status: created ? 201 : 200, body: { table_session: session } };
          },
        );
      },
    },
    {
      method: 'POST',
      pattern: '/v1/table-sessions/:sessionId/close',
      handler: (ctx) => {
        const sessionId = (ctx.params.sessionId ?? '').toLowerCase();
        const command = parseWith(CloseTableSessionCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'table-session', commandId: command.command_id.toLowerCase(), commandType: 'table.close',
            aggregateId: sessionId, deviceId: null, fingerprint: { session_id: sessionId, ...command },
          },
          () => {
            const actor = requireActor(state, ctx.session);
            requirePermission(actor, TABLE_PERMISSION);
            const session = closeTableSession(state, sessionId, command.expected_version, actor.userId, ctx.now());
            return { status: 200, body: { table_session: session } };
          },
        );
      },
    },
  ];
}
