// The slice of the typed command bridge that the store adapter and the desktop platform
// use, until the bridge module itself is available here.

import type { OutboxItem, OutboxItemPatch } from '@morvat/offline/offline-store';

export class IpcFailure extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'IpcFailure';
    this.code = code;
  }
}

export function toIpcFailure(value: unknown): IpcFailure {
  if (value instanceof IpcFailure) return value;
  if (typeof value === 'object' && value !== null) {
    const { code, message } = value as { code?: unknown; message?: unknown };
    if (typeof code === 'string' && code !== '' && (message === undefined || typeof message === 'string')) {
      return new IpcFailure(code, message ?? code);
    }
  }
  if (value instanceof Error) return new IpcFailure('INTERNAL', value.message);
  return new IpcFailure('INTERNAL', String(value));
}

type Json = unknown;

export interface IpcCommands {
  app_set_busy: [{ busy: boolean }, null];
  api_request: [
    { request: { method: 'GET' | 'POST' | 'PUT' | 'DELETE'; path: string; body?: string } },
    { status: number; text: string; clock_trusted: boolean },
  ];
  print_enqueue_manual: [
    { job_id: string; receipt_id: string; copies: number; payload: Record<string, unknown> },
    Record<string, unknown>,
  ];
  store_meta_get: [{ key: string }, Json];
  store_meta_set: [{ key: string; value: Json }, null];
  store_orders_list: [{ branch_id: string }, Json[]];
  store_orders_put: [{ order: Json }, null];
  store_outbox_enqueue_batch: [{ inputs: Record<string, unknown>[] }, OutboxItem[]];
  store_outbox_claim: [{ branch_id: string; max_items: number; max_bytes: number; now: number }, OutboxItem[]];
  store_outbox_get: [{ command_id: string }, OutboxItem | null];
  store_outbox_list: [{ branch_id?: string }, OutboxItem[]];
  store_outbox_update: [{ command_id: string; patch: OutboxItemPatch }, null];
}

export type IpcCommandName = keyof IpcCommands;
export type IpcArgs<C extends IpcCommandName> = IpcCommands[C][0];
export type IpcResult<C extends IpcCommandName> = IpcCommands[C][1];
export type IpcCall = <C extends IpcCommandName>(command: C, args: IpcArgs<C>) => Promise<IpcResult<C>>;

export interface Ipc {
  invoke: IpcCall;
}
