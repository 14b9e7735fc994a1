import type { SyncOperationInput } from '@morvat/domain/contracts/sync';
import { PushRefused } from '@morvat/offline/sync-worker';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest, type PlatformHttpResponse } from '../platform/platform.ts';
import { syncTransport } from './sync-transport.ts';

let http: ReturnType<typeof vi.fn<(request: PlatformHttpRequest) => Promise<PlatformHttpResponse>>>;

beforeEach(() => {
  http = vi.fn();
  setPlatform({ ...createBrowserPlatform(), http });
});

afterEach(() => setPlatform(null));

const operation: SyncOperationInput = {
  command_id: 'c-1',
  command_type: 'order.create_draft',
  schema_version: 1,
  aggregate_id: null,
  occurred_at: '2026-12-17T01:00:00Z',
  payload: {},
};

describe('syncTransport', () => {
  it('pushes to the branch path and returns the results', async () => {
    const results = [{ command_id: 'c-1', status: 'accepted', result_code: 'OK', replayed: false, response_body: {} }];
    http.mockResolvedValueOnce({ status: 200, text: JSON.stringify({ results }) });
    expect(await syncTransport.push('b-1', 'd-1', [operation])).toEqual(results);
    expect(http.mock.calls[0]![0]).toMatchObject({
      method: 'POST',
      path: '/v1/branches/b-1/sync/push',
      body: JSON.stringify({ device_id: 'd-1', operations: [operation] }),
    });
  });

  it('turns a refusal of the local proxy into PushRefused with the proxy code, and passes other failures on', async () => {
    http.mockRejectedValueOnce({ code: 'BODY_TOO_LARGE', message: 'body of 70000 bytes exceeds the limit of 65536 bytes' });
    const refused = await syncTransport.push('b-1', 'd-1', [operation]).catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(PushRefused);
    expect(refused).toMatchObject({ resultCode: 'BODY_TOO_LARGE', message: 'body of 70000 bytes exceeds the limit of 65536 bytes' });
    http.mockRejectedValueOnce({ code: 'NETWORK', message: 'down' });
    await expect(syncTransport.push('b-1', 'd-1', [operation])).rejects.toMatchObject({ name: 'ApiError', code: 'NETWORK' });
  });

  it('looks an operation up by device, reading 404 as never received', async () => {
    const op = { command_id: 'c-1', status: 'accepted', result_code: 'OK', resolution: null };
    http.mockResolvedValueOnce({ status: 200, text: JSON.stringify({ operation: op }) });
    expect(await syncTransport.lookupOperation('b-1', 'c-1', 'd 1/x')).toEqual(op);
    expect(http.mock.calls[0]![0]).toMatchObject({ method: 'GET', path: '/v1/branches/b-1/sync/operations/c-1?device_id=d%201%2Fx' });
    http.mockResolvedValueOnce({ status: 404, text: JSON.stringify({ error: { code: 'NOT_FOUND', message: 'no', correlation_id: 'c' } }) });
    expect(await syncTransport.lookupOperation('b-1', 'c-2', 'd-1')).toBeNull();
    http.mockResolvedValueOnce({ status: 500, text: JSON.stringify({ error: { code: 'INTERNAL', message: 'x', correlation_id: 'c' } }) });
    await expect(syncTransport.lookupOperation('b-1', 'c-3', 'd-1')).rejects.toMatchObject({ status: 500 });
  });
});
