// Shifts online: the branch's shifts, opening one, drawer movements and the close.
import { CashMovementCommand, CloseShiftCommand, OpenShiftCommand } from '@morvat/domain/contracts/shifts';
import { requireActor } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import { ok, type Route } from '../http.ts';
import { closeShift, openShift, recordCashMovement } from '../shifts.ts';
import type { DevState } from '../state.ts';
import { parseWith } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

export function shiftRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/shifts',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        return ok({ shifts: [...state.shifts.values()].reverse() });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/shifts',
      handler: (ctx) => {
        requireBranch(state, ctx.params.branchId ?? '');
        const command = parseWith(OpenShiftCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'shift', commandId: command.command_id.toLowerCase(), commandType: 'shift.open', aggregateId: null,
            deviceId: command.device_id.toLowerCase(), fingerprint: command,
          },
          () => ({ status: 201, body: { shift: openShift(state, command, requireActor(state, ctx.session), ctx.now()) } }),
        );
      },
    },
    {
      method: 'POST',
      pattern: '/v1/shifts/:shiftId/cash-movements',
      handler: (ctx) => {
        const shiftId = (ctx.params.shiftId ?? '').toLowerCase();
        const command = parseWith(CashMovementCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'shift', commandId: command.command_id.toLowerCase(), commandType: 'shift.cash_movement',
            aggregateId: shiftId, deviceId: null, fingerprint: { shiftId, command },
          },
          () => {
            const actor = requireActor(state, ctx.session);
            return { status: 200, body: { shift: recordCashMovement(state, shiftId, command, actor, ctx.now()) } };
          },
        );
      },
    },
    {
      method: 'POST',
      pattern: '/v1/shifts/:shiftId/close',
      handler: (ctx) => {
        const shiftId = (ctx.params.shiftId ?? '').toLowerCase();
        const command = parseWith(CloseShiftCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'shift', commandId: command.command_id.toLowerCase(), commandType: 'shift.close', aggregateId: shiftId,
            deviceId: null, fingerprint: { shiftId, command },
          },
          () => {
            const actor = requireActor(state, ctx.session);
            return { status: 200, body: { shift: closeShift(state, shiftId, command, actor, ctx.now()) } };
          },
        );
      },
    },
  ];
}
