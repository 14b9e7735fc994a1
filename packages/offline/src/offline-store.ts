// The port through which the POS keeps its offline data, and the operations that
// every adapter derives from its primitives. Two adapters implement it: the IndexedDB
// twin of a plain browser and the desktop adapter over the native store commands.
// Writing the derived operations once here keeps the meta key names and the mapping
// of a server outcome identical in both.

import type { SyncCommandType, SyncOperationStatus, SyncResolution } from '@morvat/domain/contracts/sync';

export type OutboxItemStatus = 'pending' | 'syncing' | 'unknown' | 'accepted' | 'rejected' | 'conflict';
/** Items without a resolution, by status. */
export type OutboxCounts = Partial<Record<OutboxItemStatus, number>>;

export function countUnresolved(items: readonly Pick<OutboxItem, 'status' | 'resolution'>[]): OutboxCounts {
  const counts: OutboxCounts = {};
  for (const item of items) if (item.resolution == null) counts[item.status] = (counts[item.status] ?? 0) + 1;
  return counts;
}

/** The six members of a command as it travels in a sync push body. */
export interface OutboxWireFields {
  command_id: string;
  command_type: SyncCommandType;
  schema_version: number;
  aggregate_id?: string | null;
  occurred_at: string;
  /** A JSON object; the stores never look inside it. */
  payload: Record<string, unknown>;
}

/** One command as the POS queues it. */
export interface OutboxInput extends OutboxWireFields {
  branch_id: string;
  device_id: string;
}

export interface OutboxItem extends OutboxInput {
  aggregate_id: string | null;
  status: OutboxItemStatus;
  attempts: number;
  last_error: string | null;
  result_code: string | null;
  seq: number;
  /** Set when a worker claimed the item for a push; other tabs leave a fresh claim alone. */
  claimed_at?: number | null;
  /** The owner's decision on a rejected or conflicting item, mirrored from the back end. */
  resolution?: SyncResolution | null;
}

export interface OutboxItemPatch {
  status?: OutboxItemStatus;
  attempts?: number;
  last_error?: string | null;
  result_code?: string | null;
  resolution?: SyncResolution | null;
}

export interface ClaimOptions {
  maxItems: number;
  maxBytes: number;
  /** Milliseconds since 1970; becomes the claimed items' claimed_at. */
  now: number;
}

/** An order document; the stores read only its id and branch_id. */
export interface OrderDocument {
  id: string;
  branch_id: string;
  [key: string]: unknown;
}

export interface OfflineStore {
  close(): void;
  getMeta<T = unknown>(key: string): Promise<T | null>;
  setMeta(key: string, value: unknown): Promise<void>;
  saveBootstrap(branchId: string, snapshot: unknown): Promise<void>;
  loadBootstrap<T = unknown>(branchId: string): Promise<T | null>;
  saveOfflineGrant(deviceId: string, grant: unknown): Promise<void>;
  loadOfflineGrant<T = unknown>(deviceId: string): Promise<T | null>;
  saveActiveShift(branchId: string, shift: unknown | null): Promise<void>;
  loadActiveShift<T = unknown>(branchId: string): Promise<T | null>;
  putOrder(order: OrderDocument): Promise<void>;
  listOrders<T = OrderDocument>(branchId: string): Promise<T[]>;
  enqueueOutbox(input: OutboxInput): Promise<OutboxItem>;
  /**
   * Queues the commands of one intent all or nothing, each with a strictly larger seq
   * than any item queued before. A command already queued comes back unchanged and is
   * not queued again. Returns one item per input, in input order.
   */
  enqueueOutboxBatch(inputs: readonly OutboxInput[]): Promise<OutboxItem[]>;
  /**
   * Atomically takes the branch's next pending commands for one push (oldest first,
   * bounded by count and by wire bytes + 1 each, yet at least one when maxItems >= 1),
   * marking them "syncing". Takes nothing while any item of the branch is "syncing" or
   * "unknown": later commands must never overtake their parents.
   */
  claimPending(branchId: string, options: ClaimOptions): Promise<OutboxItem[]>;
  getOutboxItem(commandId: string): Promise<OutboxItem | null>;
  /** Items in seq order, then by occurred_at; every branch when no branch id is given. */
  listOutbox(branchId?: string): Promise<OutboxItem[]>;
  /**
   * The items without an owner's resolution, counted by status (a status with none is left out):
   * what a screen shows of the outbox. The desktop store counts where the items live, so the
   * answer stays small however many items the outbox holds.
   */
  countOutbox(branchId?: string): Promise<OutboxCounts>;
  /** Merges the patch into the item; an unknown command id is ignored. */
  updateOutboxItem(commandId: string, patch: OutboxItemPatch): Promise<void>;
  markOutboxFromServer(commandId: string, status: SyncOperationStatus, resultCode: string): Promise<void>;
}

export const bootstrapKey = (branchId: string): string => `bootstrap:${branchId}`;
export const grantKey = (deviceId: string): string => `grant:${deviceId}`;
export const shiftKey = (branchId: string): string => `shift:${branchId}`;
/** The carts the device confirmed lately (see the web POS's confirmed-carts). */
export const confirmedCartsKey = (deviceId: string): string => `confirmed_carts:${deviceId}`;

/** The operations every adapter derives from its primitives. */
export abstract class BaseOfflineStore implements OfflineStore {
  abstract close(): void;
  abstract getMeta<T = unknown>(key: string): Promise<T | null>;
  abstract setMeta(key: string, value: unknown): Promise<void>;
  abstract putOrder(order: OrderDocument): Promise<void>;
  abstract listOrders<T = OrderDocument>(branchId: string): Promise<T[]>;
  abstract enqueueOutboxBatch(inputs: readonly OutboxInput[]): Promise<OutboxItem[]>;
  abstract claimPending(branchId: string, options: ClaimOptions): Promise<OutboxItem[]>;
  abstract getOutboxItem(commandId: string): Promise<OutboxItem | null>;
  abstract listOutbox(branchId?: string): Promise<OutboxItem[]>;
  abstract updateOutboxItem(commandId: string, patch: OutboxItemPatch): Promise<void>;

  /** Derived from the list; an adapter that can count where the items live overrides it. */
  async countOutbox(branchId?: string): Promise<OutboxCounts> {
    return countUnresolved(await this.listOutbox(branchId));
  }

  saveBootstrap(branchId: string, snapshot: unknown): Promise<void> {
    return this.setMeta(bootstrapKey(branchId), snapshot);
  }

  loadBootstrap<T = unknown>(branchId: string): Promise<T | null> {
    return this.getMeta<T>(bootstrapKey(branchId));
  }

  saveOfflineGrant(deviceId: string, grant: unknown): Promise<void> {
    return this.setMeta(grantKey(deviceId), grant);
  }

  loadOfflineGrant<T = unknown>(deviceId: string): Promise<T | null> {
    return this.getMeta<T>(grantKey(deviceId));
  }

  saveActiveShift(branchId: string, shift: unknown | null): Promise<void> {
    return this.setMeta(shiftKey(branchId), shift ?? null);
  }

  loadActiveShift<T = unknown>(branchId: string): Promise<T | null> {
    return this.getMeta<T>(shiftKey(branchId));
  }

  async enqueueOutbox(input: OutboxInput): Promise<OutboxItem> {
    const [item] = await this.enqueueOutboxBatch([input]);
    if (!item) throw new Error('enqueueOutboxBatch returned no item');
    return item;
  }

  markOutboxFromServer(commandId: string, status: SyncOperationStatus, resultCode: string): Promise<void> {
    return this.updateOutboxItem(commandId, {
      status,
      result_code: resultCode,
      last_error: status === 'accepted' ? null : resultCode,
    });
  }
}

/** True while a "syncing" item's claim is younger than the lease: a push is in flight elsewhere. */
export function claimIsFresh(item: OutboxItem, now: number, leaseMs: number): boolean {
  return item.status === 'syncing' && item.claimed_at != null && now - item.claimed_at < leaseMs;
}

const utf8 = new TextEncoder();

/**
 * Size in bytes of the command as it travels in a sync push body: the six wire members
 * in this exact order as compact JSON, counted in UTF-8. Both adapters bound a claim
 * with this number, so batches match across platforms. Throws when the command cannot
 * be written as JSON.
 */
export function outboxWireBytes(fields: OutboxWireFields): number {
  const text = JSON.stringify({
    command_id: fields.command_id,
    command_type: fields.command_type,
    schema_version: fields.schema_version,
    aggregate_id: fields.aggregate_id,
    occurred_at: fields.occurred_at,
    payload: fields.payload,
  });
  return utf8.encode(text).length;
}

/**
 * The eight members of a queued command, copied in their fixed order and nothing else:
 * an item handed back for queueing again may still carry status, seq or a resolution,
 * which must not leak into the new entry (and which the native reader refuses).
 */
export function outboxInputMembers(input: OutboxInput): OutboxInput & { aggregate_id: string | null } {
  return {
    command_id: input.command_id,
    command_type: input.command_type,
    schema_version: input.schema_version,
    branch_id: input.branch_id,
    device_id: input.device_id,
    aggregate_id: input.aggregate_id ?? null,
    occurred_at: input.occurred_at,
    payload: input.payload,
  };
}

/** The outbox order shared by every listing and claim: seq, then occurred_at as text. */
export function compareOutboxOrder(a: OutboxItem, b: OutboxItem): number {
  if (a.seq !== b.seq) return a.seq < b.seq ? -1 : 1;
  if (a.occurred_at === b.occurred_at) return 0;
  return a.occurred_at < b.occurred_at ? -1 : 1;
}
