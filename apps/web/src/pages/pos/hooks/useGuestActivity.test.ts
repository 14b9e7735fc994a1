import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TableCallDto } from '@morvat/domain/contracts/guest-table';
import { setPlatform } from '../../../platform/platform.ts';
import { FakeGuestBackEnd, type GuestFault } from '../testdata/fake-guest-backend.ts';
import type { GuestAccess } from '../guest-activity-view.ts';
import { useGuestActivity } from './useGuestActivity.ts';

const T0 = Date.parse('2026-07-01T12:00:00.000Z');
const MIN = 60_000;
const BRANCH = 'b-1';
const BOTH: GuestAccess = { calls: true, requests: true };
const NONE: GuestAccess = { calls: false, requests: false };

const call = (id: string, expiresInMs = 15 * MIN): TableCallDto => ({
  id,
  table_id: 't1',
  kind: 'waiter',
  created_at: new Date(T0).toISOString(),
  expires_at: new Date(T0 + expiresInMs).toISOString(),
});

let back: FakeGuestBackEnd;
let visibility: DocumentVisibilityState;
beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  back = new FakeGuestBackEnd();
  back.serverTime = new Date(T0).toISOString();
  setPlatform(back.platform());
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
});
afterEach(() => {
  cleanup();
  setPlatform(null);
  vi.useRealTimers();
});

function mount(initial: { online?: boolean; access?: GuestAccess } = {}) {
  const props = { online: initial.online ?? true, access: initial.access ?? BOTH };
  const hook = renderHook((p: typeof props) => useGuestActivity({ branchId: BRANCH, ...p, random: () => 0 }), {
    initialProps: props,
  });
  return {
    hook,
    live: () => hook.result.current.live,
    set: (next: Partial<typeof props>) => hook.rerender({ ...props, ...Object.assign(props, next) }),
  };
}

const reads = () => back.sent(`/v1/branches/${BRANCH}/guest-activity`).length;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('the poll', () => {
  it('reads at once, then every period, with one read outstanding at most', async () => {
    back.calls = [call('a')];
    mount();
    await advance(0);
    expect(reads()).toBe(1);
    await advance(9_999);
    expect(reads()).toBe(1);
    await advance(1);
    expect(reads()).toBe(2);
    back.fail('/v1/branches', 'hold');
    await advance(10_000);
    expect(reads()).toBe(3);
    await advance(15_000); // held: no second read while one is outstanding
    expect(reads()).toBe(3);
    back.release();
    await advance(10_000);
    expect(reads()).toBe(4);
  });

  it.each<[string, GuestFault[], number[]]>([
    // faults of the reads in turn, then the waits observed before each next read
    ['backs off 20 s, 40 s, 60 s, 60 s', ['network', { status: 503 }, 'network', 'network'], [20_000, 40_000, 60_000, 60_000]],
    ['one success brings it back to 10 s', ['network', 'network'], [20_000, 40_000, 10_000]],
  ])('%s', async (_, faults, waits) => {
    for (const fault of faults) back.fail('/v1/branches', fault);
    mount();
    await advance(0);
    for (const wait of waits) {
      const before = reads();
      await advance(wait - 1);
      expect(reads()).toBe(before);
      await advance(1);
      expect(reads()).toBe(before + 1);
    }
  });

  it('stops for good on a 403, until guest activity turns off and on again', async () => {
    back.fail('/v1/branches', { status: 403, code: 'FORBIDDEN' });
    const { hook, set } = mount();
    await advance(0);
    expect(hook.result.current.stopped).toBe(true);
    await advance(5 * MIN);
    expect(reads()).toBe(1);
    set({ access: NONE });
    await advance(0);
    expect(hook.result.current.stopped).toBe(false);
    set({ access: BOTH });
    await advance(0);
    expect(reads()).toBe(2);
  });

  it('keeps the screen on a 304 and asks with the last ETag', async () => {
    back.calls = [call('a')];
    const { live } = mount();
    await advance(0);
    const shown = live();
    await advance(10_000);
    const second = back.sent('/v1/branches').at(-1)!;
    expect(second.ifNoneMatch).toBe('"a1"');
    expect(live()).toBe(shown);
    expect(live().calls.map((c) => c.id)).toEqual(['a']);
  });

  it.each<[string, { online?: boolean; access?: GuestAccess }, boolean]>([
    ['offline', { online: false }, false],
    ['without access', { access: NONE }, false],
    ['while the page is hidden', {}, true],
  ])('does not read %s', async (_, props, hidden) => {
    if (hidden) visibility = 'hidden';
    mount(props);
    await advance(MIN);
    expect(reads()).toBe(0);
  });

  it('follows the page visibility and the network, starting at once when both return', async () => {
    const { set } = mount();
    await advance(0);
    visibility = 'hidden';
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await advance(MIN);
    expect(reads()).toBe(1);
    visibility = 'visible';
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await advance(0);
    expect(reads()).toBe(2);
    set({ online: false });
    await advance(MIN);
    expect(reads()).toBe(2);
    set({ online: true });
    await advance(0);
    expect(reads()).toBe(3);
  });

  it('drops an answer that arrives after the poll ended', async () => {
    back.calls = [call('a')];
    back.fail('/v1/branches', 'hold');
    const { set, live } = mount();
    await advance(0);
    set({ online: false });
    back.release();
    await advance(0);
    expect(live().calls).toEqual([]);
  });
});

describe('expiry by the server clock', () => {
  it('hides at once what has expired on a server clock ahead of the device', async () => {
    back.calls = [call('five-left', 5 * MIN), call('fifteen-left', 15 * MIN)];
    back.serverTime = new Date(T0 + 10 * MIN).toISOString();
    const { live } = mount();
    await advance(0);
    expect(live().calls.map((c) => c.id)).toEqual(['fifteen-left']);
  });

  it('takes an item away when it expires, without waiting for a poll', async () => {
    back.calls = [call('soon', 30_000), call('later', 15 * MIN)];
    back.fail('/v1/branches', 'hold', 99); // only the first read is ever answered
    const { live } = mount();
    await advance(0);
    back.release();
    await advance(0);
    expect(live().calls).toHaveLength(2);
    await advance(30_049);
    expect(live().calls).toHaveLength(2);
    await advance(1);
    expect(live().calls.map((c) => c.id)).toEqual(['later']);
  });

  it('treats an unparsable server time as no offset', async () => {
    back.calls = [call('a', 5 * MIN)];
    back.serverTime = 'not a time';
    const { live } = mount();
    await advance(0);
    expect(live().calls).toHaveLength(1);
  });

  it('removes a call or request on request, and drops everything when guest activity turns off', async () => {
    back.calls = [call('a'), call('b')];
    const { hook, live, set } = mount();
    await advance(0);
    act(() => hook.result.current.removeCall('a'));
    expect(live().calls.map((c) => c.id)).toEqual(['b']);
    set({ access: NONE });
    await advance(0);
    expect(live().calls).toEqual([]);
  });
});
