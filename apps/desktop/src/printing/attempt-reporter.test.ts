import { ApiError, api } from '@morvat/web/api/client';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest } from '@morvat/web/platform/platform';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fake-ipc';
import { markForFailure, reportPrintAttempt } from './attempt-reporter';

afterEach(() => setPlatform(null));

const attempt = { job_id: 'j-1', receipt_id: 'r-1', outcome: 'printed' as const };

/** The real API client over a transport that answers with `status` and `text`, or fails. */
function backEnd(answer: { status: number; text: string } | 'unreachable') {
  const http = vi.fn((_request: PlatformHttpRequest) => (answer === 'unreachable' ? Promise.reject(new TypeError('Failed to fetch')) : Promise.resolve(answer)));
  setPlatform({ ...createBrowserPlatform(), http });
  return http;
}

function markingNative() {
  return new FakeNative({ print_attempt_mark: () => null });
}

describe('markForFailure', () => {
  it.each([
    [new Error('boom'), 'retry_later'],
    ['text', 'retry_later'],
    [new ApiError(0, 'NETWORK', 'network unavailable'), 'retry_later'],
    [new ApiError(0, 'REQUEST_REFUSED', 'refused'), 'retry_later'],
    [new ApiError(500, 'INTERNAL', 'x'), 'retry_later'],
    [new ApiError(503, 'INTERNAL', 'x'), 'retry_later'],
    [new ApiError(401, 'UNAUTHENTICATED', 'x'), 'retry_later'],
    [new ApiError(408, 'INTERNAL', 'x'), 'retry_later'],
    [new ApiError(425, 'INTERNAL', 'x'), 'retry_later'],
    [new ApiError(429, 'INTERNAL', 'x'), 'retry_later'],
    [new ApiError(400, 'VALIDATION_FAILED', 'x'), 'terminal'],
    [new ApiError(403, 'FORBIDDEN', 'x'), 'terminal'],
    [new ApiError(404, 'NOT_FOUND', 'x'), 'terminal'],
    [new ApiError(499, 'INTERNAL', 'x'), 'terminal'],
  ])('%s gives %s', (error, mark) => {
    expect(markForFailure(error)).toBe(mark);
  });
});

describe('reportPrintAttempt through the API client', () => {
  it.each([
    [{ status: 201, text: '{"print_attempt":{}}' }, 'acknowledged'],
    [{ status: 204, text: '' }, 'acknowledged'],
    [{ status: 404, text: '{"error":{"code":"NOT_FOUND","message":"no","correlation_id":"c"}}' }, 'terminal'],
    [{ status: 403, text: 'forbidden' }, 'terminal'],
    [{ status: 401, text: '{"error":{"code":"UNAUTHENTICATED","message":"no","correlation_id":"c"}}' }, 'retry_later'],
    [{ status: 503, text: '' }, 'retry_later'],
    ['unreachable', 'retry_later'],
  ] as const)('an answer %j is marked %s', async (answer, mark) => {
    const http = backEnd(answer);
    const native = markingNative();
    await expect(reportPrintAttempt({ ipc: native.ipc, api, deviceId: 'd-1' }, attempt)).resolves.toBe(mark);
    expect(native.called('print_attempt_mark')).toEqual([{ job_id: 'j-1', result: mark }]);
    const request = http.mock.calls[0]![0];
    expect(request.method).toBe('POST');
    expect(request.path).toBe('/v1/receipts/r-1/print-attempts');
    expect(request.body).toBe('{"command_id":"j-1","receipt_id":"r-1","device_id":"d-1","outcome":"printed"}');
  });

  it('sends a missing device as null and encodes the receipt id as one path segment', async () => {
    const calls: [string, string, unknown][] = [];
    const fakeApi = vi.fn((method: string, path: string, body?: unknown) => {
      calls.push([method, path, body]);
      return Promise.resolve(null);
    });
    await reportPrintAttempt({ ipc: markingNative().ipc, api: fakeApi, deviceId: null }, { ...attempt, receipt_id: 'a/../b' });
    expect(calls[0]![1]).toBe('/v1/receipts/a%2F..%2Fb/print-attempts');
    expect(calls[0]![2]).toMatchObject({ device_id: null });
  });

  it('rejects with the mark command failure only, after the report went out', async () => {
    backEnd({ status: 201, text: '{}' });
    const native = new FakeNative({
      print_attempt_mark: () => {
        throw { code: 'STORE_SQLITE', message: 'local database error: disk I/O error' };
      },
    });
    await expect(reportPrintAttempt({ ipc: native.ipc, api, deviceId: 'd-1' }, attempt)).rejects.toMatchObject({
      name: 'IpcFailure',
      code: 'STORE_SQLITE',
    });
  });
});
