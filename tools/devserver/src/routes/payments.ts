// Payments online: settling orders, an order's settlements, a settlement's receipt and the
// owner's print log.
import { randomUUID } from 'node:crypto';
import { RecordPrintAttemptCommand, SettleOrdersCommand } from '@morvat/domain/contracts/payments';
import { requireActor } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import { fail, ok, type Route } from '../http.ts';
import { receiptOfSettlement, settleOrders } from '../settle.ts';
import type { DevState } from '../state.ts';
import { parseWith } from '../validate.ts';
import { replay } from './devices.ts';
import { requireBranch } from './tenancy.ts';

export function paymentRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/settlements',
      handler: (ctx) => {
        requireBranch(state, ctx.params.branchId ?? '');
        const command = parseWith(SettleOrdersCommand, ctx.body);
        const deviceId = command.device_id?.toLowerCase() ?? null;
        return runOnlineCommand(
          state,
          {
            scope: 'settle', commandId: command.command_id.toLowerCase(), commandType: 'payment.settle',
            aggregateId: command.order_ids[0] ?? null, deviceId, fingerprint: command,
          },
          () => {
            const actor = requireActor(state, ctx.session);
            const { settlement } = settleOrders(state, command, { actor, deviceId, at: ctx.now() });
            return { status: 201, body: { settlement } };
          },
        );
      },
    },
    {
      method: 'GET',
      pattern: '/v1/orders/:orderId/settlements',
      handler: ({ params }) => {
        const orderId = (params.orderId ?? '').toLowerCase();
        if (!state.orders.has(orderId)) return fail(404, 'NOT_FOUND', 'order not found');
        const settlements = [...state.settlements.values()]
          .map((s) => s.settlement)
          .filter((s) => s.allocations.some((a) => a.order_id === orderId));
        return ok({ settlements });
      },
    },
    {
      method: 'GET',
      pattern: '/v1/settlements/:settlementId/receipt',
      handler: ({ params }) => {
        const receipt = state.receiptsHeld ? undefined : receiptOfSettlement(state, (params.settlementId ?? '').toLowerCase());
        return receipt ? ok({ receipt }) : fail(404, 'NOT_FOUND', 'receipt not found');
      },
    },
    {
      method: 'POST',
      pattern: '/v1/receipts/:receiptId/print-attempts',
      handler: ({ params, body, now }) => {
        const receiptId = (params.receiptId ?? '').toLowerCase();
        const command = parseWith(RecordPrintAttemptCommand, body);
        if (!state.receipts.has(receiptId) || command.receipt_id.toLowerCase() !== receiptId) {
          return fail(404, 'NOT_FOUND', 'receipt not found');
        }
        return replay(
          state.once('print-attempt', command.command_id.toLowerCase(), command, () => {
            const attempt = {
              id: randomUUID(), command_id: command.command_id, receipt_id: receiptId, device_id: command.device_id ?? null,
              outcome: command.outcome, error_message: command.error_message ?? null, recorded_at: now().toISOString(),
            };
            state.printAttempts.push(attempt);
            return { fingerprint: '', status: 201, body: { print_attempt: attempt } };
          }),
        );
      },
    },
  ];
}
