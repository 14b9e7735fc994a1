import { vi } from 'vitest';
import type { AppState, IpcCommandName, IpcEventName, IpcEvents, PrintJob } from '../platform/ipc-contract';
import { createIpc, type Ipc } from '../platform/ipc';

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A scripted native side behind the real command wrapper: each command answers through its handler
 * (a thrown value becomes the rejection), and events are emitted by the test. Handlers are keyed by
 * the contract's command names, so a script for a command the contract does not have fails the
 * type check.
 */
export class FakeNative {
  readonly handlers = new Map<IpcCommandName, Handler>();
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  private readonly listeners = new Map<string, Set<(event: { payload: unknown }) => void>>();
  readonly ipc: Ipc;

  constructor(handlers: Partial<Record<IpcCommandName, Handler>> = {}) {
    for (const [name, handler] of Object.entries(handlers) as [IpcCommandName, Handler][]) this.handlers.set(name, handler);
    this.ipc = createIpc(
      async (command, args) => {
        this.calls.push({ command, args });
        const handler = this.handlers.get(command as IpcCommandName);
        if (!handler) throw `Command ${command} not found`;
        return handler(args);
      },
      async (event, handler) => {
        const set = this.listeners.get(event) ?? new Set();
        set.add(handler);
        this.listeners.set(event, set);
        return () => set.delete(handler);
      },
    );
  }

  on(command: IpcCommandName, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  emit<E extends IpcEventName>(event: E, payload: IpcEvents[E]): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  called(command: IpcCommandName): Record<string, unknown>[] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }
}

export function appState(overrides: Partial<AppState> = {}): AppState {
  return {
    version: '0.3.2',
    os: 'linux',
    printing_supported: true,
    api_origin: 'https://api.example.test',
    web_origin: 'https://example.test',
    activation: null,
    settings: { printer: null, paper: '80', drawer_pulse: false, autostart: false, kiosk: false, language: 'ar' },
    database: { status: 'none' },
    clock_trusted: true,
    updates_configured: false,
    free_disk_bytes: 1_000_000_000,
    ...overrides,
  };
}

export const ACTIVATION = {
  tenant_id: null,
  branch_id: 'b-1',
  branch_code: 'downtown',
  device_id: '6f1c1a52-3d4e-4f5a-9b6c-7d8e9f0a1b2c',
  device_kind: 'primary' as const,
  label: 'Front counter',
};

export function activatedState(overrides: Partial<AppState> = {}): AppState {
  return appState({ activation: ACTIVATION, database: { status: 'ok' }, ...overrides });
}

/** A print job as the native side answers it: a queued manual job unless told otherwise. */
export function printJob(overrides: Partial<PrintJob> = {}): PrintJob {
  return {
    id: 'j-1',
    kind: 'manual',
    settlement_id: null,
    receipt_id: 'r-1',
    copies: 1,
    paper: '80',
    printer: 'receipt80',
    status: 'queued',
    error_code: null,
    created_at: 0,
    updated_at: 0,
    ...overrides,
  };
}

/** A promise whose settling the test controls. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const silenceConsole = () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
};
