import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest } from '../platform/platform.ts';
import { printAttemptsPath, recordPrintAttempt } from './print-attempts.ts';

afterEach(() => setPlatform(null));

function platformWith(http: (request: PlatformHttpRequest) => Promise<{ status: number; text: string }>) {
  const calls: PlatformHttpRequest[] = [];
  setPlatform({
    ...createBrowserPlatform(),
    http: (request) => {
      calls.push(request);
      return http(request);
    },
  });
  return calls;
}

describe('recordPrintAttempt', () => {
  it('puts the receipt id into the path as one segment', () => {
    expect(printAttemptsPath('r-1')).toBe('/v1/receipts/r-1/print-attempts');
    expect(printAttemptsPath('../orders/x?y#z')).toBe('/v1/receipts/..%2Forders%2Fx%3Fy%23z/print-attempts');
  });

  it('returns at once, never raises, and sends a fresh command id each time', async () => {
    const calls = platformWith(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(recordPrintAttempt('r/1', null, 'failed')).toBeUndefined();
    recordPrintAttempt('r/1', 'd-1', 'failed');
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    // A rejection left unhandled would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const bodies = calls.map((call) => JSON.parse(call.body!) as Record<string, unknown>);
    expect(calls[0]!.path).toBe('/v1/receipts/r%2F1/print-attempts');
    expect(Object.keys(bodies[0]!)).toEqual(['command_id', 'receipt_id', 'device_id', 'outcome']);
    expect(bodies[0]).toMatchObject({ receipt_id: 'r/1', device_id: null, outcome: 'failed' });
    expect(bodies[0]!['command_id']).not.toBe(bodies[1]!['command_id']);
  });
});
