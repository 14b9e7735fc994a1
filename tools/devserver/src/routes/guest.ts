// The staff's side of the guests: the branch's guest activity (a conditional read whose entity tag
// covers the calls and requests, not the server's clock), answering a call, accepting and
// rejecting an order request. Each command runs once per command id.
import {
  AcceptGuestOrderCommand,
  AcknowledgeTableCallCommand,
  RejectGuestOrderCommand,
} from '@morvat/domain/contracts/guest-table';
import { requireActor } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import { acceptRequest, acknowledgeCall, guestActivity, rejectRequest } from '../guest.ts';
import type { Route } from '../http.ts';
import type { DevState } from '../state.ts';
import { parseWith } from '../validate.ts';
import { conditional, requireBranch } from './tenancy.ts';

export function guestRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/guest-activity',
      handler: ({ params, headers, session, now }) => {
        requireBranch(state, params.branchId ?? '');
        const at = now();
        const activity = guestActivity(state, requireActor(state, session), at);
        return conditional(headers['if-none-match'], { ...activity, server_time: at.toISOString() }, activity);
      },
    },
    {
      method: 'POST',
      pattern: '/v1/table-calls/:callId/acknowledge',
      handler: (ctx) => {
        const callId = (ctx.params.callId ?? '').toLowerCase();
        const command = parseWith(AcknowledgeTableCallCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'table-call', commandId: command.command_id.toLowerCase(), commandType: 'table_call.acknowledge',
            aggregateId: callId, deviceId: null, fingerprint: { call_id: callId, ...command },
          },
          () => ({ status: 200, body: { call: acknowledgeCall(state, callId, requireActor(state, ctx.session), ctx.now()) } }),
        );
      },
    },
    {
      method: 'POST',
      pattern: '/v1/guest-order-requests/:requestId/accept',
      handler: (ctx) => {
        const requestId = (ctx.params.requestId ?? '').toLowerCase();
        const command = parseWith(AcceptGuestOrderCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'guest-request', commandId: command.command_id.toLowerCase(), commandType: 'guest.accept',
            aggregateId: command.order_id.toLowerCase(), deviceId: null, fingerprint: { request_id: requestId, ...command },
          },
          () => {
            const order = acceptRequest(state, requestId, command, requireActor(state, ctx.session), ctx.now());
            return { status: 201, body: { order, request_id: requestId } };
          },
        );
      },
    },
    {
      method: 'POST',
      pattern: '/v1/guest-order-requests/:requestId/reject',
      handler: (ctx) => {
        const requestId = (ctx.params.requestId ?? '').toLowerCase();
        const command = parseWith(RejectGuestOrderCommand, ctx.body);
        return runOnlineCommand(
          state,
          {
            scope: 'guest-request', commandId: command.command_id.toLowerCase(), commandType: 'guest.reject',
            aggregateId: requestId, deviceId: null, fingerprint: { request_id: requestId, ...command },
          },
          () => {
            rejectRequest(state, requestId, command.reason, requireActor(state, ctx.session), ctx.now());
            return { status: 204, body: undefined };
          },
        );
      },
    },
  ];
}
