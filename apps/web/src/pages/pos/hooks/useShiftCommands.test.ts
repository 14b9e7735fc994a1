import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { OutboxItem } from '@morvat/offline/offline-store';
import { CommandAttempts } from '../../../lib/command-id.ts';
import { userMessage } from '../../../lib/messages.ts';
import { BRANCH, DEVICE, FakePosBackEnd, useFakePosBackEnd, openShift } from '../testdata/fake-pos-backend.ts';
import { SHIFT_TEXTS, useShiftCommands } from './useShiftCommands.ts';

let back: FakePosBackEnd;
useFakePosBackEnd((fresh) => (back = fresh));

const item = (status: OutboxItem['status'], resolution: OutboxItem['resolution'] = null) =>
  ({ command_id: `c-${status}`, status, resolution }) as OutboxItem;

function mount(options: { shift?: ShiftDto | null; deviceId?: string | null; outbox?: OutboxItem[] | Error } = {}) {
  const state = {
    shift: options.shift === undefined ? openShift() : options.shift,
    error: null as unknown,
    busy: [] as boolean[],
    toasts: [] as string[],
    syncs: 0,
  };
  const attempts = new CommandAttempts();
  const hook = renderHook(() =>
    useShiftCommands({
      branchId: BRANCH,
      deviceId: options.deviceId === undefined ? DEVICE : options.deviceId,
      activeShift: state.shift,
      setActiveShift: (shift) => {
        state.shift = shift;
      },
      syncOutbox: async () => {
        state.syncs += 1;
        if (options.outbox instanceof Error) throw options.outbox;
        return options.outbox ?? [];
      },
      commandAttempts: attempts,
      setBusy: (busy) => state.busy.push(busy),
      setError: (error) => {
        state.error = error;
      },
      notify: (text) => state.toasts.push(text),
    }),
  );
  const call = <T,>(run: (c: typeof hook.result.current) => Promise<T>) => act(() => run(hook.result.current));
  return { state, call, errorText: () => (state.error === null ? null : userMessage(state.error)) };
}

const bodies = (path: string) => back.requests.filter((r) => r.path.endsWith(path)).map((r) => r.body!);

describe('opening a shift', () => {
  it('opens an empty float with 0, replays a retry of the same float and sends a new id for another', async () => {
    const ws = mount({ shift: null });
    back.fail('/v1/branches', 'drop');
    expect(await ws.call((c) => c.handleOpenShift(' '))).toBe(false);
    expect(ws.errorText()).toBe('مفيش اتصال بالسيرفر. اتأكد من النت وجرّب تاني — مفيش حاجة هتتكرر.');
    expect(ws.state.shift).toBeNull();
    expect(await ws.call((c) => c.handleOpenShift(''))).toBe(true);
    expect(await ws.call((c) => c.handleOpenShift('١٠٠'))).toBe(true);
    const sent = bodies('/shifts');
    expect(sent.map((b) => b['opening_float_minor'])).toEqual([0, 0, 10000]);
    expect(sent[1]!['command_id']).toBe(sent[0]!['command_id']);
    expect(sent[2]!['command_id']).not.toBe(sent[0]!['command_id']);
    expect(ws.state.shift?.opening_float_minor).toBe(10000);
    expect(ws.state.toasts).toEqual([SHIFT_TEXTS.opened, SHIFT_TEXTS.opened]);
    expect(ws.state.busy.at(-1)).toBe(false);
  });

  it.each([
    ['without a device', { deviceId: null }, '', SHIFT_TEXTS.noDevice],
    ['with "1,500"', {}, '1,500', 'اكتب مبلغ صحيح بالأرقام (زي 75 أو 75.50).'],
    ['over the largest amount', {}, '99999999', 'المبلغ ده كبير أوي.'],
  ])('refuses %s and sends nothing', async (_, options, typed, text) => {
    const ws = mount({ shift: null, ...options });
    expect(await ws.call((c) => c.handleOpenShift(typed))).toBe(false);
    expect(ws.errorText()).toBe(text);
    expect(back.requests).toEqual([]);
  });
});

describe('cash movements', () => {
  it('does nothing for a reason of blanks, refuses an empty amount with the money text, and records a good one', async () => {
    const ws = mount();
    expect(await ws.call((c) => c.handleCashMovement({ kind: 'pay_in', amountEgp: '50', reason: '   ' }))).toBe(false);
    expect(ws.state.error).toBeNull();
    expect(await ws.call((c) => c.handleCashMovement({ kind: 'pay_in', amountEgp: '', reason: 'فكة' }))).toBe(false);
    expect(ws.errorText()).toBe('اكتب مبلغ صحيح بالأرقام (زي 75 أو 75.50).');
    expect(back.requests).toEqual([]);
    expect(await ws.call((c) => c.handleCashMovement({ kind: 'pay_out', amountEgp: '20', reason: ' مشتريات ' }))).toBe(true);
    expect(bodies('/cash-movements')[0]).toMatchObject({ kind: 'pay_out', amount_minor: 2000, reason: 'مشتريات' });
    expect(ws.state.shift?.version).toBe(2);
    expect(ws.state.toasts).toEqual([SHIFT_TEXTS.moved]);
  });
});

describe('closing the shift', () => {
  const close = (counted = '500', reason = '', ack = false) => ({ countedEgp: counted, varianceReason: reason, ackPendingSync: ack });

  it.each([
    ['an empty count', [], close(''), SHIFT_TEXTS.countRequired, 0],
    ['an unreadable count', [], close('5oo'), 'اكتب مبلغ صحيح بالأرقام (زي 75 أو 75.50).', 0],
    ['a push holding an item', [item('syncing')], close(), SHIFT_TEXTS.syncRunning, 1],
    ['an unresolved refusal', [item('rejected')], close('500', '', true), SHIFT_TEXTS.blockingItems, 1],
    ['an outcome still unknown', [item('unknown')], close(), SHIFT_TEXTS.blockingItems, 1],
    ['pending items not acknowledged', [item('pending')], close(), SHIFT_TEXTS.ackRequired, 1],
  ])('is refused with %s before anything is sent', async (_, outbox, input, text, syncs) => {
    const ws = mount({ outbox });
    expect(await ws.call((c) => c.handleCloseShift(input))).toBe(false);
    expect(ws.errorText()).toBe(text);
    expect(ws.state.syncs).toBe(syncs);
    expect(bodies('/close')).toEqual([]);
    expect(ws.state.shift).not.toBeNull();
  });

  it('never closes blind when the outbox cannot be read', async () => {
    const ws = mount({ outbox: new Error('store damaged') });
    expect(await ws.call((c) => c.handleCloseShift(close()))).toBe(false);
    expect(ws.state.error).toBeInstanceOf(Error);
    expect(bodies('/close')).toEqual([]);
  });

  it('closes with acknowledged pending items and a resolved refusal, leaving out an empty reason; a retry replays', async () => {
    const ws = mount({ outbox: [item('pending'), item('rejected', 'kept'), item('accepted')] });
    back.fail((r) => r.path.endsWith('/close'), 'drop');
    expect(await ws.call((c) => c.handleCloseShift(close('480.5', '  ', true)))).toBe(false);
    expect(await ws.call((c) => c.handleCloseShift(close('480.5', '', true)))).toBe(true);
    const sent = bodies('/close');
    expect(sent[0]).toEqual({ command_id: sent[1]!['command_id'], expected_version: 1, counted_minor: 48050 });
    expect(ws.state.shift).toBeNull();
    expect(ws.state.toasts).toEqual([SHIFT_TEXTS.closed]);
  });

  it('keeps the shift when the back end refuses the close', async () => {
    const ws = mount();
    back.fail((r) => r.path.endsWith('/close'), { status: 422, code: 'VARIANCE_REASON_REQUIRED' });
    expect(await ws.call((c) => c.handleCloseShift(close('400')))).toBe(false);
    expect(ws.errorText()).toBe('لازم تكتب سبب الفرق في عدّ الدرج قبل قفل الوردية.');
    expect(ws.state.shift).not.toBeNull();
  });
});
