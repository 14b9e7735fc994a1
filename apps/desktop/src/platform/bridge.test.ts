import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { rawInvoke, rawListen } from './bridge';

type Callback = (...args: never[]) => void;

class FakeSignal {
  handlers: Callback[] = [];
  connect(cb: Callback) {
    this.handlers.push(cb);
  }
  disconnect(cb: Callback) {
    this.handlers = this.handlers.filter((h) => h !== cb);
  }
  fire(...args: unknown[]) {
    for (const h of [...this.handlers]) (h as (...a: unknown[]) => void)(...args);
  }
}

class FakeNative {
  calls: { id: number; name: string; args: string; binary: boolean }[] = [];
  listening: string[] = [];
  answered = new FakeSignal();
  event = new FakeSignal();
  invoke(id: number, name: string, args: string) {
    this.calls.push({ id, name, args, binary: false });
  }
  invokeBinary(id: number, name: string, args: string) {
    this.calls.push({ id, name, args, binary: true });
  }
  listen(name: string) {
    // The page's handler is connected before the shell hears of it.
    expect(this.event.handlers.length).toBeGreaterThan(0);
    this.listening.push(name);
  }
  unlisten(name: string) {
    this.listening.splice(this.listening.indexOf(name), 1);
  }
}

let native: FakeNative;
let channels: number;
const g = globalThis as Record<string | symbol, unknown>;

function installChannel() {
  g.QWebChannel = class {
    constructor(_transport: unknown, ready: (c: { objects: { bridge: FakeNative } }) => void) {
      channels += 1;
      ready({ objects: { bridge: native } });
    }
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  native = new FakeNative();
  channels = 0;
  delete g[Symbol.for('morvat.bridge')];
  g.qt = { webChannelTransport: {} };
  installChannel();
});

afterEach(() => {
  delete g.qt;
  delete g.QWebChannel;
  vi.restoreAllMocks();
});

describe('rawInvoke', () => {
  it('sends JSON text and settles each call by its id, in any order', async () => {
    const first = rawInvoke('app_state', undefined as never);
    const second = rawInvoke('app_set_busy', { busy: true });
    await flush();
    expect(native.calls).toEqual([
      { id: 1, name: 'app_state', args: 'null', binary: false },
      { id: 2, name: 'app_set_busy', args: '{"busy":true}', binary: false },
    ]);
    native.answered.fire(2, false, '{"code":"INVALID_INPUT","message":"x"}');
    native.answered.fire(1, true, '{"version":"1","os":"linux"}');
    native.answered.fire(1, true, '"a second answer is ignored"');
    await expect(second).rejects.toEqual({ code: 'INVALID_INPUT', message: 'x' });
    await expect(first).resolves.toEqual({ version: '1', os: 'linux' });
    expect(channels).toBe(1);
  });

  it('passes the plain text rejections of the shell through unchanged', async () => {
    const call = rawInvoke('App_State', {});
    await flush();
    native.answered.fire(1, false, '"Command App_State not found"');
    await expect(call).rejects.toBe('Command App_State not found');
  });

  it('sends a binary body as base64', async () => {
    void rawInvoke('app_set_busy', new Uint8Array([0, 1, 2, 255]) as never);
    await flush();
    expect(native.calls[0]).toEqual({ id: 1, name: 'app_set_busy', args: 'AAEC/w==', binary: true });
  });

  it('fails without the shell and connects once the transport exists', async () => {
    delete g.qt;
    await expect(rawInvoke('app_state', {})).rejects.toThrow('the native bridge is not available');
    g.qt = { webChannelTransport: {} };
    const call = rawInvoke('app_state', {});
    await flush();
    native.answered.fire(1, true, 'null');
    await expect(call).resolves.toBeNull();
  });

  it('loads the channel script from the app origin when the page has none', async () => {
    delete g.QWebChannel;
    const append = vi.spyOn(document.head, 'appendChild').mockImplementation((node) => {
      const script = node as HTMLScriptElement;
      expect(script.getAttribute('src')).toBe('/qwebchannel.js');
      installChannel();
      queueMicrotask(() => script.onload?.(new Event('load')));
      return node;
    });
    const call = rawInvoke('app_state', {});
    await flush();
    await flush();
    native.answered.fire(1, true, '{}');
    await expect(call).resolves.toEqual({});
    expect(append).toHaveBeenCalledTimes(1);
  });
});

describe('rawListen', () => {
  it('hands over only its own event, parsed, until unsubscribed', async () => {
    const seen: unknown[] = [];
    const stop = await rawListen('close-blocked', (e) => seen.push(e));
    native.event.fire('print-job-updated', '{"id":"j"}');
    native.event.fire('close-blocked', 'null');
    stop();
    stop();
    native.event.fire('close-blocked', 'null');
    expect(seen).toEqual([{ event: 'close-blocked', payload: null }]);
    expect(native.event.handlers).toHaveLength(0);
  });

  it('tells the shell each subscription and its end, once', async () => {
    const first = await rawListen('print-job-render', () => {});
    const second = await rawListen('print-job-render', () => {});
    const other = await rawListen('close-blocked', () => {});
    expect(native.listening).toEqual(['print-job-render', 'print-job-render', 'close-blocked']);
    first();
    first();
    other();
    expect(native.listening).toEqual(['print-job-render']);
    second();
    expect(native.listening).toEqual([]);
  });
});
