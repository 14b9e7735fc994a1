import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest, type PlatformHttpResponse } from '../platform/platform.ts';
import { API_TIMEOUT_MS, ApiError, api, apiGetIfChanged } from './client.ts';

let http: ReturnType<typeof vi.fn<(request: PlatformHttpRequest) => Promise<PlatformHttpResponse>>>;

beforeEach(() => {
  http = vi.fn();
  setPlatform({ ...createBrowserPlatform(), http });
});

afterEach(() => {
  setPlatform(null);
  vi.useRealTimers();
});

const answer = (status: number, text: string, etag?: string) => http.mockResolvedValueOnce({ status, text, ...(etag ? { etag } : {}) });
const never = () => http.mockReturnValueOnce(new Promise(() => undefined));

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe('api requests', () => {
  it('sends the JSON text of the body and no body member without one', async () => {
    answer(200, '{"ok":true}');
    answer(200, '');
    expect(await api('POST', '/v1/x', { a: 1 })).toEqual({ ok: true });
    expect(await api('GET', '/health')).toBeNull();
    expect(http.mock.calls[0]![0]).toMatchObject({ method: 'POST', path: '/v1/x', body: '{"a":1}' });
    expect('body' in http.mock.calls[1]![0]).toBe(false);
    expect('ifNoneMatch' in http.mock.calls[1]![0]).toBe(false);
  });

  it.each([
    ['a 204 with a body resolves to no value', 204, 'ignored', undefined],
    ['a 200 with an empty body resolves to null', 200, '', null],
  ])('%s', async (_name, status, text, expected) => {
    answer(status, text);
    expect(await api('DELETE', '/v1/x')).toBe(expected);
  });
});

describe('api error mapping', () => {
  const body = (error: Record<string, unknown>) => JSON.stringify({ error });

  it.each([
    ['a 200 whose body is not JSON', 200, '<html>', { status: 200, code: 'INTERNAL', message: 'Unexpected response' }],
    ['a 502 with an HTML page', 502, '<html>bad gateway</html>', { status: 502, code: 'INTERNAL', message: 'Unexpected response' }],
    ['a 502 with an empty body', 502, '', { status: 502, code: 'INTERNAL', message: 'Request failed' }],
    [
      'a 409 with a known code',
      409,
      body({ code: 'VERSION_CONFLICT', message: 'stale', correlation_id: 'corr-1', details: [1] }),
      { status: 409, code: 'VERSION_CONFLICT', message: 'stale', correlationId: 'corr-1', details: [1] },
    ],
    [
      'an error body with a code outside the table',
      422,
      body({ code: 'SOMETHING_NEW', message: 'new', correlation_id: 'corr-2' }),
      { status: 422, code: 'INTERNAL', message: 'new', correlationId: 'corr-2' },
    ],
    [
      'an error body without correlation_id',
      409,
      body({ code: 'VERSION_CONFLICT', message: 'stale' }),
      { status: 409, code: 'INTERNAL', message: 'Request failed' },
    ],
    ['a 302 answer', 302, body({ code: 'NOT_FOUND', message: 'm', correlation_id: 'c' }), { status: 302, code: 'NOT_FOUND', correlationId: 'c' }],
  ])('%s', async (_name, status, text, expected) => {
    answer(status, text);
    const error = await failure(api('GET', '/v1/x'));
    expect(error).toMatchObject(expected);
    if (!('correlationId' in expected)) expect(error.correlationId).toBeUndefined();
  });

  it('collects field errors from details, first message per path', () => {
    const error = new ApiError(400, 'VALIDATION_FAILED', 'bad', [
      { path: 'name', message: 'a' },
      { path: 'name', message: 'b' },
      7,
      { path: '', message: 'x' },
      { path: 'settings.name', message: 'c' },
    ]);
    expect(error.fieldErrors()).toEqual({ name: 'a', 'settings.name': 'c' });
    expect(new ApiError(400, 'VALIDATION_FAILED', 'bad', { path: 'name' }).fieldErrors()).toEqual({});
  });
});

describe('api transport failures', () => {
  it('fails with NETWORK after the default time-out, or after timeoutMs', async () => {
    vi.useFakeTimers();
    never();
    const slow = failure(api('GET', '/v1/x'));
    await vi.advanceTimersByTimeAsync(API_TIMEOUT_MS - 1);
    expect(http.mock.calls[0]![0].signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await slow).toMatchObject({ status: 0, code: 'NETWORK', message: 'network unavailable' });
    never();
    const probe = failure(api('GET', '/health', undefined, { timeoutMs: 5_000 }));
    await vi.advanceTimersByTimeAsync(5_000);
    expect((await probe).code).toBe('NETWORK');
  });

  it('fails at once with NETWORK when the caller aborts, even through a transport that ignores the signal', async () => {
    const already = new AbortController();
    already.abort();
    never();
    expect((await failure(api('GET', '/v1/x', undefined, { signal: already.signal }))).code).toBe('NETWORK');
    const later = new AbortController();
    never();
    const pending = failure(api('GET', '/v1/x', undefined, { signal: later.signal }));
    later.abort();
    expect((await pending).code).toBe('NETWORK');
  });

  it.each([
    ['a thrown error', new TypeError('Failed to fetch')],
    ['the proxy finding no server', { code: 'NETWORK', message: 'connect failed' }],
    ['a plain text rejection', 'Command api_request not found'],
  ])('turns %s into NETWORK', async (_name, cause) => {
    http.mockRejectedValueOnce(cause);
    expect(await failure(api('GET', '/v1/x'))).toMatchObject({ status: 0, code: 'NETWORK', message: 'network unavailable' });
  });

  it.each(['API_PATH_REJECTED', 'API_METHOD_REJECTED', 'BODY_TOO_LARGE', 'INVALID_INPUT'])(
    'keeps a local refusal %s apart from a network failure',
    async (code) => {
      http.mockRejectedValueOnce({ code, message: `refused: ${code}` });
      expect(await failure(api('POST', '/v1/x', {}))).toMatchObject({
        status: 0,
        code: 'REQUEST_REFUSED',
        message: `refused: ${code}`,
        details: { code },
      });
    },
  );
});

describe('apiGetIfChanged', () => {
  it('sends the tag only when there is one and reads 304 as unchanged', async () => {
    answer(304, '');
    expect(await apiGetIfChanged('/v1/b', '"v1"')).toEqual({ changed: false });
    expect(http.mock.calls[0]![0]).toMatchObject({ method: 'GET', ifNoneMatch: '"v1"' });
    answer(200, '{"a":1}', '"v2"');
    expect(await apiGetIfChanged('/v1/b', '')).toEqual({ changed: true, data: { a: 1 }, etag: '"v2"' });
    answer(200, '{"a":1}');
    expect(await apiGetIfChanged('/v1/b', null)).toEqual({ changed: true, data: { a: 1 }, etag: null });
    expect('ifNoneMatch' in http.mock.calls[1]![0]).toBe(false);
    expect('ifNoneMatch' in http.mock.calls[2]![0]).toBe(false);
  });

  it('surfaces errors exactly as api does', async () => {
    answer(404, JSON.stringify({ error: { code: 'NOT_FOUND', message: 'no', correlation_id: 'c' } }));
    expect(await failure(apiGetIfChanged('/v1/b', null))).toMatchObject({ status: 404, code: 'NOT_FOUND' });
  });
});
