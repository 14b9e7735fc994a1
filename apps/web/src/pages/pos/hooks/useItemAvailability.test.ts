import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { BY_CODE } from '../../../lib/messages.ts';
import { catalog, product, variant } from '../testdata/catalog.ts';
import { FakePosBackEnd, useFakePosBackEnd } from '../testdata/fake-pos-backend.ts';
import { useItemAvailability } from './useItemAvailability.ts';

let back: FakePosBackEnd;
useFakePosBackEnd((fresh) => (back = fresh));

const menu = (available: boolean) => catalog([product('latte', [variant('l', 5000)], { name: 'لاتيه', available })]);
const PATH = '/v1/products/latte/availability';
const bodies = () => back.requests.filter((r) => r.path === PATH).map((r) => r.body!);

function mount(online = true) {
  let current: CatalogDto = menu(true);
  // The refresh brings the back end's value, as the conditional bootstrap read does.
  const refreshCatalog = vi.fn(async () => {
    current = menu(back.availability.get('product:latte') ?? true);
    view.rerender({ catalog: current, online });
  });
  const view = renderHook(
    (props: { catalog: CatalogDto; online: boolean }) => useItemAvailability({ ...props, refreshCatalog }),
    { initialProps: { catalog: current, online } },
  );
  const shown = () => view.result.current.availableOf('product', 'latte', current.products[0]!.available);
  return { ...view, refreshCatalog, shown };
}

const settle = () => act(async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
});

describe('availability changes', () => {
  it('moves the switch at once, sends one command for two quick taps, refreshes, then offers the undo', async () => {
    back.fail(PATH, 'hold');
    const { result, shown, refreshCatalog } = mount();
    act(() => {
      result.current.toggle('product', 'latte', 'لاتيه', true);
      result.current.toggle('product', 'latte', 'لاتيه', false);
    });
    expect(shown()).toBe(false);
    expect(result.current.isBusy('product', 'latte')).toBe(true);
    back.release();
    await settle();
    expect(bodies()).toEqual([{ command_id: expect.any(String), available: false }]);
    expect(refreshCatalog).toHaveBeenCalledTimes(1);
    expect(result.current.undo).toMatchObject({ text: 'اتوقف «\u2068لاتيه\u2069»', available: false, stamp: 1 });
    expect(result.current.isBusy('product', 'latte')).toBe(false);
    expect(shown()).toBe(false);
  });

  it('a refused change puts the switch back with the message and offers no undo', async () => {
    back.fail(PATH, { status: 403, code: 'FORBIDDEN' });
    const { result, shown, refreshCatalog } = mount();
    act(() => result.current.toggle('product', 'latte', 'لاتيه', true));
    await settle();
    expect(shown()).toBe(true);
    expect(result.current.error).toBe(BY_CODE.FORBIDDEN);
    expect(result.current.undo).toBeNull();
    expect(refreshCatalog).not.toHaveBeenCalled();
  });

  it('retrying after a lost reply replays the same command id; the undo sends the opposite with a new one', async () => {
    back.fail(PATH, 'drop');
    const { result, shown } = mount();
    act(() => result.current.toggle('product', 'latte', 'لاتيه', true));
    await settle();
    expect(shown()).toBe(true);
    act(() => result.current.toggle('product', 'latte', 'لاتيه', true));
    await settle();
    const [lost, retry] = bodies();
    expect(retry!['command_id']).toBe(lost!['command_id']);
    expect(back.applied.get(String(lost!['command_id']))).toBe(1);
    expect(shown()).toBe(false);

    act(() => result.current.handleUndo());
    await settle();
    const undo = bodies()[2]!;
    expect(undo).toMatchObject({ available: true });
    expect(undo['command_id']).not.toBe(lost!['command_id']);
    expect(result.current.undo).toBeNull();
    expect(shown()).toBe(true);
  });

  it('offline nothing is sent', async () => {
    const { result, shown } = mount(false);
    act(() => result.current.toggle('product', 'latte', 'لاتيه', true));
    await settle();
    expect(bodies()).toEqual([]);
    expect(shown()).toBe(true);
  });
});
