// The page half of the command bridge: the raw invoke and listen of the desktop shell, carried
// by the window's QWebChannel. The native side publishes one object, "bridge", per window:
//
//   invoke(id, name, argsJson)       a call; JSON travels as text, never as a Qt map
//   invokeBinary(id, name, base64)   a call with a binary body
//   listen(name), unlisten(name)     tell the shell that the page starts or stops listening to
//                                    an event (one message per subscription; bridge messages,
//                                    not commands): the print window's page is fed jobs only
//                                    while it listens. A new document starts with none.
//   answered(id, ok, json)           settles call `id` once: its result, or its rejection value
//   event(name, payloadJson)         an event addressed to this window
//
// A QWebChannel transport carries one client only, so the adapter is a page-wide singleton
// kept under a global symbol: every bundle chunk that imports this module shares it.

import type { RawEvent, RawInvoke, RawListen } from './ipc-types';

/** A call: the argument record as JSON, or bytes sent as a binary body. */
type BridgeInvoke = (cmd: string, args?: unknown) => Promise<unknown>;
type BridgeListen = (
  event: string,
  handler: (event: RawEvent & { event: string }) => void,
) => Promise<() => void>;

interface QtSignal<A extends unknown[]> {
  connect(callback: (...args: A) => void): void;
  disconnect(callback: (...args: A) => void): void;
}

interface NativeBridge {
  invoke(id: number, name: string, args: string): void;
  invokeBinary(id: number, name: string, base64: string): void;
  listen(name: string): void;
  unlisten(name: string): void;
  answered: QtSignal<[number, boolean, string]>;
  event: QtSignal<[string, string]>;
}

interface QWebChannelCtor {
  new (transport: unknown, ready: (channel: { objects: { bridge?: NativeBridge } }) => void): unknown;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export interface RawBridge {
  invoke: BridgeInvoke;
  listen: BridgeListen;
}

const BRIDGE_KEY = Symbol.for('morvat.bridge');
const CHANNEL_SCRIPT = '/qwebchannel.js';

function channelTransport(): unknown {
  const qt = (globalThis as { qt?: { webChannelTransport?: unknown } }).qt;
  return qt?.webChannelTransport;
}

/** Whether the page runs inside the desktop shell (the channel transport is present). */
export function isDesktopShell(): boolean {
  return channelTransport() !== undefined;
}

function loadChannelScript(): Promise<QWebChannelCtor> {
  const existing = (globalThis as { QWebChannel?: QWebChannelCtor }).QWebChannel;
  if (existing) return Promise.resolve(existing);
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = CHANNEL_SCRIPT;
    script.onload = () => {
      const ctor = (globalThis as { QWebChannel?: QWebChannelCtor }).QWebChannel;
      if (ctor) resolve(ctor);
      else reject(new Error('the native bridge script did not load'));
    };
    script.onerror = () => reject(new Error('the native bridge script did not load'));
    document.head.appendChild(script);
  });
}

function parseText(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function binaryBody(args: unknown): Uint8Array | null {
  if (args instanceof ArrayBuffer) return new Uint8Array(args);
  if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
  return null;
}

function createBridge(): RawBridge {
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let native: Promise<NativeBridge> | null = null;

  const connect = (): Promise<NativeBridge> => {
    if (native) return native;
    native = (async () => {
      const transport = channelTransport();
      if (transport === undefined) throw new Error('the native bridge is not available');
      const QWebChannel = await loadChannelScript();
      const bridge = await new Promise<NativeBridge>((resolve, reject) => {
        new QWebChannel(transport, (channel) => {
          if (channel.objects.bridge) resolve(channel.objects.bridge);
          else reject(new Error('the native bridge is not available'));
        });
      });
      bridge.answered.connect((id, ok, text) => {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        const value = parseText(text);
        if (ok) call.resolve(value);
        else call.reject(value);
      });
      return bridge;
    })();
    // A failed connection may be retried by a later call.
    native.catch(() => {
      native = null;
    });
    return native;
  };

  const invoke: BridgeInvoke = async (cmd, args) => {
    const bridge = await connect();
    const id = nextId++;
    return new Promise<unknown>((resolve, reject) => {
      pending.set(id, { resolve, reject });
      const bytes = binaryBody(args);
      if (bytes) bridge.invokeBinary(id, cmd, toBase64(bytes));
      else bridge.invoke(id, cmd, JSON.stringify(args === undefined ? null : args));
    });
  };

  const listen: BridgeListen = async (event, handler) => {
    const bridge = await connect();
    const onEvent = (name: string, payload: string) => {
      if (name === event) handler({ event: name, payload: parseText(payload) });
    };
    // Connected before the shell hears of it, so an event sent on that news reaches the page.
    bridge.event.connect(onEvent);
    bridge.listen(event);
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      bridge.event.disconnect(onEvent);
      bridge.unlisten(event);
    };
  };

  return { invoke, listen };
}

function sharedBridge(): RawBridge {
  const holder = globalThis as { [BRIDGE_KEY]?: RawBridge };
  holder[BRIDGE_KEY] ??= createBridge();
  return holder[BRIDGE_KEY];
}

// Made when the module loads, so that the page's one adapter exists before its first call.
sharedBridge();

/** Calls a native command; resolves with its result, rejects with its rejection value. */
export const rawInvoke: RawInvoke = (cmd, args) => sharedBridge().invoke(cmd, args);

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export const rawListen: RawListen = (event, handler) => sharedBridge().listen(event, handler);
