// Orders online: the order commands, one order, and the branch's orders.
import { OrderCommandEnvelope } from '@morvat/domain/contracts/orders';
import { requireActor } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import { fail, ok, type Route } from '../http.ts';
import { applyOrderCommand } from '../orders.ts';
import type { DevState } from '../state.ts';
import { parseWith } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

// The branch's orders that the terminal lists: newest first, at most this many.
export const ORDERS_LISTED = 200;

export function orderRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/orders/commands',
      handler: (ctx) => {
        const command = parseWith(OrderCommandEnvelope, ctx.body);
        const deviceId = command.device_id?.toLowerCase() ?? null;
        return runOnlineCommand(
          state,
          {
            scope: 'order-command', commandId: command.command_id.toLowerCase(), commandType: command.type,
            aggregateId: command.aggregate_id, deviceId, fingerprint: command,
          },
          () => {
            const actor = requireActor(state, ctx.session);
            return { status: 200, body: { order: applyOrderCommand(state, command, { actor, deviceId, at: ctx.now() }) } };
          },
        );
      },
    },
    {
      method: 'GET',
      pattern: '/v1/orders/:orderId',
      handler: ({ params }) => {
        const held = state.orders.get((params.orderId ?? '').toLowerCase());
        return held ? ok({ order: held.order }) : fail(404, 'NOT_FOUND', 'order not found');
      },
    },
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/orders',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        const orders = [...state.orders.values()].map((o) => o.order).reverse().slice(0, ORDERS_LISTED);
        return ok({ orders });
      },
    },
  ];
}
