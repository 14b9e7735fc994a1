// A test double of the command bridge that answers the nine store commands the way the
// native store does for a device activated for one branch and one device: the same
// refusals, sequence numbers, claim rule and JSON round trip. Rejections are the
// native {code, message} objects.

import { countUnresolved, type OutboxItem } from '@morvat/offline/offline-store';
import { CONTRACT_BRANCH, CONTRACT_DEVICE } from '@morvat/offline/store-contract-cases';
import type { IpcCall } from './ipc';
import type { IpcCommandName, IpcResult } from './ipc-contract';

type Json = unknown;

/**
 * The store commands of the contract that the fake answers: every store_* command but the backup,
 * which belongs to the shell, not to the offline store. A store command added to, renamed in or
 * dropped from the contract fails the type check of the handler table below.
 */
export type FakeStoreCommand = Exclude<Extract<IpcCommandName, `store_${string}`>, 'store_backup'>;

interface StoredItem extends OutboxItem {
  wire_bytes: number;
}

/** The members of the native outbox input record, in declaration order. */
export const INPUT_KEYS = [
  'command_id',
  'command_type',
  'schema_version',
  'branch_id',
  'device_id',
  'aggregate_id',
  'occurred_at',
  'payload',
  'wire_bytes',
];
const PATCH_KEYS = ['status', 'attempts', 'last_error', 'result_code', 'resolution'];
const NATIVE_META_KEYS = ['outbox:last_seq', 'clock:high_water'];

class Refusal {
  constructor(
    readonly code: string,
    readonly message: string,
  ) {}
}

const invalid = (detail: string) => new Refusal('INVALID_INPUT', `invalid input: ${detail}`);

export interface FakeStoreIpc {
  invoke: IpcCall;
  calls: Array<{ command: string; args: Json }>;
  /** The shell's clock, which store_outbox_enqueue_batch gets as its now. */
  setNow(ms: number): void;
  /** The next store command rejects with this native error. */
  failNext(code: string, message: string): void;
}

export function createFakeStoreIpc(branchId = CONTRACT_BRANCH, deviceId = CONTRACT_DEVICE): FakeStoreIpc {
  const meta = new Map<string, string>();
  const orders = new Map<string, { branch_id: string; doc: string }>();
  const outbox = new Map<string, StoredItem>();
  const calls: FakeStoreIpc['calls'] = [];
  let now = 0;
  let nextFailure: Refusal | null = null;

  const checkBranch = (id: string) => {
    if (id !== branchId) throw new Refusal('BRANCH_MISMATCH', `branch ${id} does not match the activated branch`);
  };
  const checkDevice = (id: string) => {
    if (id !== deviceId) throw new Refusal('DEVICE_MISMATCH', `device ${id} does not match the activated device`);
  };
  const checkMetaKey = (key: string) => {
    for (const [prefix, check] of [
      ['bootstrap:', checkBranch],
      ['shift:', checkBranch],
      ['grant:', checkDevice],
      ['locked:', checkDevice],
      ['confirmed_carts:', checkDevice],
    ] as const) {
      if (key.startsWith(prefix)) return check(key.slice(prefix.length));
    }
    throw new Refusal('META_KEY_NOT_ALLOWED', `meta key not allowed: ${key}`);
  };
  const readMeta = (key: string): Json => (meta.has(key) ? JSON.parse(meta.get(key)!) : null);
  const toJson = ({ wire_bytes: _wire, ...item }: StoredItem): OutboxItem => ({
    claimed_at: null,
    resolution: null,
    ...structuredClone(item),
  });
  const listItems = (branch?: string) =>
    [...outbox.values()]
      .filter((item) => branch === undefined || item.branch_id === branch)
      .sort((a, b) => a.seq - b.seq || (a.occurred_at < b.occurred_at ? -1 : a.occurred_at > b.occurred_at ? 1 : 0));
  const text = (value: Json, name: string): string => {
    if (typeof value !== 'string') throw invalid(`${name} must be a string`);
    return value;
  };

  // Arguments arrive as the JSON the page sent, unchecked: each handler refuses what the native
  // store refuses. Results are the contract's.
  const handlers: { [C in FakeStoreCommand]: (args: Record<string, Json>) => IpcResult<C> } = {
    store_meta_get({ key }) {
      const name = text(key, 'key');
      if (!NATIVE_META_KEYS.includes(name)) checkMetaKey(name);
      return readMeta(name);
    },
    store_meta_set({ key, value }) {
      checkMetaKey(text(key, 'key'));
      meta.set(key as string, JSON.stringify(value ?? null));
      return null;
    },
    store_orders_put({ order }) {
      if (typeof order !== 'object' || order === null || Array.isArray(order)) throw invalid('order must be an object');
      const { id, branch_id } = order as Record<string, Json>;
      if (typeof id !== 'string') throw invalid('order.id must be a string');
      if (typeof branch_id !== 'string') throw invalid('order.branch_id must be a string');
      checkBranch(branch_id);
      const stored = orders.get(id);
      // The id is already kept under another branch: refused, the stored row untouched.
      if (stored && stored.branch_id !== branch_id) {
        throw new Refusal('BRANCH_MISMATCH', `branch ${branch_id} does not match the activated branch`);
      }
      orders.set(id, { branch_id, doc: JSON.stringify(order) });
      return null;
    },
    store_orders_list({ branch_id }) {
      checkBranch(text(branch_id, 'branch_id'));
      return [...orders.entries()]
        .filter(([, row]) => row.branch_id === branch_id)
        .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
        .map(([, row]) => JSON.parse(row.doc));
    },
    store_outbox_enqueue_batch({ inputs, now: enqueueNow }) {
      if (!Array.isArray(inputs)) throw invalid('store_outbox_enqueue_batch: inputs must be an array');
      for (const input of inputs as Record<string, Json>[]) {
        for (const key of Object.keys(input)) {
          if (!INPUT_KEYS.includes(key)) throw invalid(`store_outbox_enqueue_batch: unknown field \`${key}\``);
        }
        for (const key of INPUT_KEYS) {
          if (key !== 'aggregate_id' && !(key in input)) throw invalid(`store_outbox_enqueue_batch: missing field \`${key}\``);
        }
        if (typeof input.payload !== 'object' || input.payload === null || Array.isArray(input.payload)) {
          throw invalid('payload must be an object');
        }
        checkBranch(text(input.branch_id, 'branch_id'));
        checkDevice(text(input.device_id, 'device_id'));
      }
      const startSeq = (readMeta('outbox:last_seq') as number | null) ?? 0;
      let last = startSeq;
      const result = (inputs as Record<string, Json>[]).map((input) => {
        const existing = outbox.get(input.command_id as string);
        if (existing) return toJson(existing);
        last = Math.max(last + 1, enqueueNow as number);
        const item = {
          ...(input as unknown as StoredItem),
          aggregate_id: (input.aggregate_id as string | null | undefined) ?? null,
          status: 'pending',
          attempts: 0,
          last_error: null,
          result_code: null,
          seq: last,
          claimed_at: null,
          resolution: null,
        } satisfies StoredItem;
        outbox.set(item.command_id, item);
        return toJson(item);
      });
      if (last !== startSeq) meta.set('outbox:last_seq', JSON.stringify(last));
      return result;
    },
    store_outbox_claim({ branch_id, max_items, max_bytes, now: claimNow }) {
      checkBranch(text(branch_id, 'branch_id'));
      const items = listItems(branch_id as string);
      if (items.some((item) => item.status === 'syncing' || item.status === 'unknown')) return [];
      const claimed: OutboxItem[] = [];
      let total = 0;
      for (const item of items) {
        if (item.status !== 'pending') continue;
        if (claimed.length >= (max_items as number)) break;
        const next = total + item.wire_bytes + 1;
        if (claimed.length > 0 && next > (max_bytes as number)) break;
        total = next;
        Object.assign(item, { status: 'syncing', attempts: item.attempts + 1, claimed_at: claimNow as number });
        claimed.push(toJson(item));
      }
      return claimed;
    },
    store_outbox_get({ command_id }) {
      const item = outbox.get(text(command_id, 'command_id'));
      return item ? toJson(item) : null;
    },
    store_outbox_list(args) {
      for (const key of Object.keys(args)) if (key !== 'branch_id') throw invalid(`store_outbox_list: unknown field \`${key}\``);
      const branch = args.branch_id ?? undefined;
      if (branch !== undefined) checkBranch(text(branch, 'branch_id'));
      return listItems(branch as string | undefined).map(toJson);
    },
    store_outbox_counts(args) {
      for (const key of Object.keys(args)) if (key !== 'branch_id') throw invalid(`store_outbox_counts: unknown field \`${key}\``);
      const branch = args.branch_id ?? undefined;
      if (branch !== undefined) checkBranch(text(branch, 'branch_id'));
      return countUnresolved(listItems(branch as string | undefined));
    },
    store_outbox_update({ command_id, patch }) {
      const changes = (patch ?? {}) as Record<string, Json>;
      for (const key of Object.keys(changes)) if (!PATCH_KEYS.includes(key)) throw invalid(`store_outbox_update: unknown field \`${key}\``);
      if (typeof changes.attempts === 'number' && changes.attempts < 0) throw invalid('attempts must be >= 0');
      const item = outbox.get(text(command_id, 'command_id'));
      if (item) Object.assign(item, changes);
      return null;
    },
  };

  const invoke = (async (command: string, args: Record<string, Json>) => {
    calls.push({ command, args: structuredClone(args) });
    // What crosses the bridge is JSON text; the shell stamps the enqueue with its own clock.
    const wireArgs = JSON.parse(JSON.stringify(args ?? null) ?? 'null') as Record<string, Json>;
    if (command === 'store_outbox_enqueue_batch') wireArgs.now = now;
    if (nextFailure) {
      const failure = nextFailure;
      nextFailure = null;
      throw { code: failure.code, message: failure.message };
    }
    const handler = Object.hasOwn(handlers, command) ? handlers[command as FakeStoreCommand] : undefined;
    if (!handler) throw `Command ${command} not found`;
    try {
      return JSON.parse(JSON.stringify(handler(wireArgs)));
    } catch (error) {
      if (error instanceof Refusal) throw { code: error.code, message: error.message };
      throw error;
    }
  }) as IpcCall;

  return {
    invoke,
    calls,
    setNow: (ms) => {
      now = ms;
    },
    failNext: (code, message) => {
      nextFailure = new Refusal(code, message);
    },
  };
}
