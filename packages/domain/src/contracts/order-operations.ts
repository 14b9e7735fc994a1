// How an order command travels through the outbox and back. The envelope's type becomes the
// operation's command_type; command_id, schema_version, aggregate_id and occurred_at become the
// operation's own fields; the payload carries the command's payload with expected_version added.
// The branch and the device travel with the push itself.
import { OrderCommandEnvelope } from './orders.ts';
import { isOfflineOrderCommandType, type SyncOperationInput } from './sync.ts';

export type ToOperationResult =
  | { ok: true; operation: SyncOperationInput }
  | { ok: false; reason: 'online_only' };

// Cancelling an order or a line is refused here: it may carry a manager's PIN, which must not be
// stored in the outbox.
export function orderCommandToSyncOperation(command: OrderCommandEnvelope): ToOperationResult {
  if (!isOfflineOrderCommandType(command.type)) return { ok: false, reason: 'online_only' };
  return {
    ok: true,
    operation: {
      command_id: command.command_id,
      command_type: command.type,
      schema_version: command.schema_version,
      aggregate_id: command.aggregate_id,
      occurred_at: command.occurred_at,
      // A new order always expects version 0, so the create-draft payload carries no version.
      payload:
        command.type === 'order.create_draft'
          ? { ...command.payload }
          : { ...command.payload, expected_version: command.expected_version },
    },
  };
}

// The order command that a pushed operation stands for, validated with the same schema as an
// online command. Returns null for an operation that is not an order command.
export function orderCommandFromSyncOperation(
  operation: SyncOperationInput,
  push: { branch_id: string; device_id: string | null },
) {
  if (!isOfflineOrderCommandType(operation.command_type)) return null;
  const { expected_version, ...payload } = operation.payload;
  return OrderCommandEnvelope.safeParse({
    schema_version: operation.schema_version,
    command_id: operation.command_id,
    branch_id: push.branch_id,
    device_id: push.device_id,
    occurred_at: operation.occurred_at,
    aggregate_id: operation.aggregate_id,
    type: operation.command_type,
    expected_version,
    payload,
  });
}
