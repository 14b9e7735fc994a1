import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { onNetworkFailure, notifyNetworkFailure } from './network-failure.ts';
import { browserHttp, getPlatform, setPlatform } from './platform.ts';

afterEach(() => {
  setPlatform(null);
  vi.unstubAllGlobals();
});

function stubFetch(impl: (url: string, init: RequestInit) => Promise<Response>) {
  const fetchMock = vi.fn(impl);
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

describe('browserHttp', () => {
  it('sends under /api on the same origin with JSON headers only as needed', async () => {
    const fetchMock = stubFetch(async () => new Response('{"ok":true}', { status: 200 }));
    const signal = new AbortController().signal;
    expect(await browserHttp({ method: 'GET', path: '/health', signal })).toEqual({ status: 200, text: '{"ok":true}' });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('/api/health');
    expect(init).toMatchObject({ method: 'GET', credentials: 'same-origin', headers: { accept: 'application/json' } });
    expect('body' in init).toBe(false);
    await browserHttp({ method: 'POST', path: '/v1/x', body: '{}', ifNoneMatch: '"t"', signal });
    expect(fetchMock.mock.calls[1]![1]).toMatchObject({
      body: '{}',
      headers: { accept: 'application/json', 'content-type': 'application/json', 'if-none-match': '"t"' },
    });
  });

  it('answers "" for a 304 without reading it and reports the ETag when there is one', async () => {
    stubFetch(async () => new Response(null, { status: 304, headers: { etag: '"v3"' } }));
    expect(await browserHttp({ method: 'GET', path: '/v1/b', signal: new AbortController().signal })).toEqual({
      status: 304,
      text: '',
      etag: '"v3"',
    });
  });

  it('reports a failed exchange unless the request was aborted', async () => {
    const heard = vi.fn();
    const stop = onNetworkFailure(heard);
    stubFetch(async () => {
      throw new TypeError('Failed to fetch');
    });
    await expect(browserHttp({ method: 'GET', path: '/health', signal: new AbortController().signal })).rejects.toThrow('Failed to fetch');
    const aborted = new AbortController();
    aborted.abort();
    await expect(browserHttp({ method: 'GET', path: '/health', signal: aborted.signal })).rejects.toThrow();
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe('network failure reports', () => {
  it('calls each distinct listener once, in order, even when one unsubscribes during the call', () => {
    const calls: string[] = [];
    const b = () => calls.push('b');
    let stopA = () => undefined as void;
    const a = () => {
      calls.push('a');
      stopA();
      stopB();
    };
    stopA = onNetworkFailure(a);
    const stopB = onNetworkFailure(b);
    onNetworkFailure(b);
    notifyNetworkFailure();
    notifyNetworkFailure();
    expect(calls).toEqual(['a', 'b']);
  });
});

describe('getPlatform', () => {
  it('creates the browser platform when none is installed and again after uninstalling', () => {
    const first = getPlatform();
    expect(first).toMatchObject({ kind: 'browser', printing: { ownsAutoPrint: false, ownsPrintLog: false } });
    expect(first.clockTrusted()).toBe(true);
    expect(getPlatform()).toBe(first);
    setPlatform(null);
    expect(getPlatform()).not.toBe(first);
  });

  it('opens a new IndexedDB store on every call in the browser', async () => {
    vi.stubGlobal('indexedDB', new IDBFactory());
    const platform = getPlatform();
    const [a, b] = await Promise.all([platform.openOfflineStore(), platform.openOfflineStore()]);
    expect(a).not.toBe(b);
    await a.setMeta('locked:d', true);
    expect(await b.getMeta('locked:d')).toBe(true);
    a.close();
    b.close();
  });

  it('claims the automatic print of a receipt once, across reloads', () => {
    localStorage.clear();
    const { printing } = getPlatform();
    expect(printing.claimAutoPrint('r-1')).toBe(true);
    expect(printing.claimAutoPrint('r-1')).toBe(false);
    localStorage.setItem('tovrel_auto_printed_receipts', 'not json');
    expect(printing.claimAutoPrint('r-1')).toBe(true);
  });
});
