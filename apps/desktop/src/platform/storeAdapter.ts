// The web POS's offline store over the native device store: each primitive is one store
// command over the command bridge; the derived operations come from BaseOfflineStore,
// so the browser twin and this adapter cannot drift apart. The database belongs to the
// application, so the adapter holds no cache and nothing to close.

import {
  BaseOfflineStore,
  outboxInputMembers,
  outboxWireBytes,
  type ClaimOptions,
  type OrderDocument,
  type OutboxCounts,
  type OutboxInput,
  type OutboxItem,
  type OutboxItemPatch,
} from '@morvat/offline/offline-store';
import { UserFacingError } from '@morvat/web/lib/messages';
import { toIpcFailure, type IpcCall, type IpcFailure } from './ipc';

export const STORE_FULL_MESSAGE = 'ماتحفظش حاجة: المساحة الفاضية على الجهاز خلصت. فضّي مساحة وجرّب تاني.';
export const STORE_BROKEN_MESSAGE =
  'ماتحفظش حاجة: فيه مشكلة في بيانات الجهاز. جرّب تاني، ولو اتكررت اقفل البرنامج وافتحه.';

/** The store failures a cashier can act on; every other code reaches callers as the IpcFailure. */
const CASHIER_TEXT: Readonly<Record<string, string>> = {
  STORE_FULL: STORE_FULL_MESSAGE,
  STORE_CORRUPT: STORE_BROKEN_MESSAGE,
  STORE_SQLITE: STORE_BROKEN_MESSAGE,
};

/** A store failure whose message is already the cashier's sentence; code is the store's. */
export class StoreFailure extends UserFacingError {
  override name = 'StoreFailure';
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.code = code;
  }
}

export function toStoreError(rejection: unknown): StoreFailure | IpcFailure {
  const failure = toIpcFailure(rejection);
  const text = Object.prototype.hasOwnProperty.call(CASHIER_TEXT, failure.code) ? CASHIER_TEXT[failure.code] : undefined;
  return text === undefined ? failure : new StoreFailure(failure.code, text);
}

export class SqliteOfflineStore extends BaseOfflineStore {
  private readonly call: IpcCall;

  constructor(invoke: IpcCall) {
    super();
    this.call = ((command, args) => invoke(command, args).catch((rejection: unknown) => Promise.reject(toStoreError(rejection)))) as IpcCall;
  }

  close(): void {
    // The database belongs to the application: nothing to release.
  }

  async getMeta<T = unknown>(key: string): Promise<T | null> {
    return ((await this.call('store_meta_get', { key })) ?? null) as T | null;
  }

  async setMeta(key: string, value: unknown): Promise<void> {
    await this.call('store_meta_set', { key, value });
  }

  async putOrder(order: OrderDocument): Promise<void> {
    await this.call('store_orders_put', { order });
  }

  async listOrders<T = OrderDocument>(branchId: string): Promise<T[]> {
    return (await this.call('store_orders_list', { branch_id: branchId })) as T[];
  }

  async enqueueOutboxBatch(inputs: readonly OutboxInput[]): Promise<OutboxItem[]> {
    // Every size first: one input that cannot be written as JSON fails the whole batch
    // before anything is sent. Only the nine members travel; the native reader refuses others.
    const wire = inputs.map((input) => ({ ...outboxInputMembers(input), wire_bytes: outboxWireBytes(input) }));
    return this.call('store_outbox_enqueue_batch', { inputs: wire });
  }

  claimPending(branchId: string, options: ClaimOptions): Promise<OutboxItem[]> {
    return this.call('store_outbox_claim', {
      branch_id: branchId,
      max_items: options.maxItems,
      max_bytes: options.maxBytes,
      now: options.now,
    });
  }

  getOutboxItem(commandId: string): Promise<OutboxItem | null> {
    return this.call('store_outbox_get', { command_id: commandId });
  }

  listOutbox(branchId?: string): Promise<OutboxItem[]> {
    return this.call('store_outbox_list', branchId === undefined ? {} : { branch_id: branchId });
  }

  override countOutbox(branchId?: string): Promise<OutboxCounts> {
    return this.call('store_outbox_counts', branchId === undefined ? {} : { branch_id: branchId });
  }

  async updateOutboxItem(commandId: string, patch: OutboxItemPatch): Promise<void> {
    await this.call('store_outbox_update', { command_id: commandId, patch });
  }
}
