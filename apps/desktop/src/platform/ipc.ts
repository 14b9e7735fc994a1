import type { IpcArgs, IpcCommandName, IpcEventName, IpcEvents, IpcResult } from './ipc-contract';
import { EVENT_SCHEMAS, RESULT_SCHEMAS } from './ipc-schemas';
import type { RawInvoke, RawListen } from './ipc-types';

/** The one error class of every rejected command. */
export class IpcFailure extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'IpcFailure';
    this.code = code;
  }
}

export type IpcCall = <C extends IpcCommandName>(command: C, args: IpcArgs<C>) => Promise<IpcResult<C>>;
export type IpcListen = <E extends IpcEventName>(
  event: E,
  handler: (payload: IpcEvents[E]) => void,
) => Promise<() => void>;

/** The typed command bridge. Any implementation (native or a test double) can be handed around. */
export interface Ipc {
  invoke: IpcCall;
  listen: IpcListen;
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

export function createIpc(rawInvoke: RawInvoke, rawListen: RawListen): Ipc {
  const invoke: IpcCall = async (command, args) => {
    let raw: unknown;
    try {
      raw = await rawInvoke(command, args as Record<string, unknown>);
    } catch (rejection) {
      throw toIpcFailure(rejection);
    }
    const check = RESULT_SCHEMAS[command];
    if (!check) return raw as IpcResult<typeof command>;
    const checked = check(raw);
    if (!checked.ok) throw new IpcFailure('INVALID_IPC_RESULT', `${command}: ${checked.description}`);
    return checked.value as IpcResult<typeof command>;
  };

  const listen: IpcListen = (event, handler) =>
    rawListen(event, (record) => {
      const check = EVENT_SCHEMAS[event];
      if (!check) {
        handler(record.payload as IpcEvents[typeof event]);
        return;
      }
      const checked = check(record.payload);
      if (checked.ok) handler(checked.value as IpcEvents[typeof event]);
      else console.error(`[ipc] dropped malformed ${event}`, checked.description);
    });

  return { invoke, listen };
}
