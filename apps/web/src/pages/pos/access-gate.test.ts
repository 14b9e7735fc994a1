import { afterEach, describe, expect, it } from 'vitest';
import { createBrowserPlatform, setPlatform } from '../../platform/platform.ts';
import { accessGateOf } from './access-gate.ts';
import { grantIsValid, orderRef } from './pos-shared.ts';
import { grant, staffSession } from './testdata/records.ts';

const NOW = Date.parse('2026-07-01T12:00:00.000Z');
const valid = grant('2026-07-01T13:00:00.000Z');
const expired = grant('2026-07-01T11:59:59.999Z');

function withClock(trusted: boolean) {
  setPlatform({ ...createBrowserPlatform(), clockTrusted: () => trusted });
}

describe('accessGateOf', () => {
  afterEach(() => setPlatform(null));

  it.each([
    // staff session, online, locked, grant, clock trusted -> gate
    [true, true, true, null, true, null],
    [true, false, true, null, true, null],
    [false, true, false, valid, true, 'lock-screen'],
    [false, true, true, valid, true, 'lock-screen'],
    [false, false, true, valid, true, 'device-locked'],
    [false, false, false, valid, true, null],
    [false, false, false, valid, false, 'grant-expired'],
    [false, false, false, expired, true, 'grant-expired'],
    [false, false, false, null, true, 'grant-expired'],
  ] as const)('session %s, online %s, locked %s, grant %#, clock %s', (session, online, locked, g, clock, gate) => {
    withClock(clock);
    const input = { staffSession: session ? staffSession() : null, online, deviceLocked: locked, offlineGrant: g };
    expect(accessGateOf(input, NOW)).toBe(gate);
  });

  it('reads an unreadable grant expiry as expired', () => {
    withClock(true);
    expect(grantIsValid(grant('soon'), NOW)).toBe(false);
  });
});

describe('orderRef', () => {
  it.each([
    [{ order_number: 12, client_reference: 'أوفلاين' }, '#12'],
    [{ order_number: null, client_reference: 'أوفلاين' }, 'أوفلاين'],
    [{ order_number: null, client_reference: null }, 'بيتبعت…'],
  ])('%o -> %s', (order, text) => expect(orderRef(order)).toBe(text));
});
