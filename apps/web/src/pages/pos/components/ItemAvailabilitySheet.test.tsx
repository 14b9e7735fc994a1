import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { availabilityEntryFor } from '../item-availability-view.ts';
import { catalog, group, option, product, variant } from '../testdata/catalog.ts';
import { FakePosBackEnd, useFakePosBackEnd } from '../testdata/fake-pos-backend.ts';
import { ItemAvailabilitySheet, OFFLINE_AVAILABILITY_WARNING } from './ItemAvailabilitySheet.tsx';

let back: FakePosBackEnd;
useFakePosBackEnd((fresh) => (back = fresh));

const sugar = group('sugar', 0, 1, [option('light', 0, { name: 'سكر خفيف' }), option('none', 0, { name: 'من غير سكر', available: false })]);
const menu = catalog(
  [
    product('cap', [variant('c', 6000)], { name: 'كابتشينو', modifier_group_ids: ['sugar'] }),
    product('tea', [variant('t', 2000)], { name: 'شاي', modifier_group_ids: ['sugar'] }),
    product('esp', [variant('e', 4500)], { name: 'إسبريسو' }),
  ],
  [sugar],
);
const switchOf = (name: string) => screen.getAllByRole('switch', { name }) as HTMLButtonElement[];

function sheet(online = true, input = menu) {
  back.fail('/v1/modifier-options', 'hold');
  return render(<ItemAvailabilitySheet catalog={input} online={online} refreshCatalog={async () => undefined} onClose={vi.fn()} />);
}

describe('ItemAvailabilitySheet', () => {
  it('a shared extra switches under both products at once; the expand button counts stopped extras', () => {
    sheet();
    for (const expand of screen.getAllByRole('button', { name: /الإضافات/ })) fireEvent.click(expand);
    expect(screen.getAllByRole('button', { name: /الإضافات/ }).map((b) => b.textContent)).toEqual([
      'الإضافات 21 غير متاح',
      'الإضافات 21 غير متاح',
    ]);
    act(() => fireEvent.click(switchOf('أوقف «سكر خفيف»')[0]!));
    expect(switchOf('فعّل «سكر خفيف»').map((s) => [s.getAttribute('aria-checked'), s.disabled])).toEqual([
      ['false', true],
      ['false', true],
    ]);
    expect(back.count('/v1/modifier-options/light/availability')).toBe(1);
  });

  it('filters to what is stopped, and says so when nothing is or nothing matches', () => {
    sheet(true, catalog([product('esp', [variant('e', 4500)], { name: 'إسبريسو' })]));
    fireEvent.click(screen.getByRole('button', { name: 'غير المتاح بس' }));
    expect(screen.getByText('كل الأصناف متاحة')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'بيتزا' } });
    expect(screen.getByText('مفيش أصناف مطابقة')).toBeTruthy();
  });

  it('offline every switch is disabled under the warning', () => {
    sheet(false);
    expect(screen.getByText(OFFLINE_AVAILABILITY_WARNING)).toBeTruthy();
    expect((screen.getAllByRole('switch') as HTMLButtonElement[]).every((s) => s.disabled)).toBe(true);
  });

  it('the top bar entry exists only with menu.availability and counts a shared extra once', () => {
    expect(availabilityEntryFor(['order.create'], menu, vi.fn())).toBeUndefined();
    const open = vi.fn();
    const entry = availabilityEntryFor(['menu.availability'], menu, open)!;
    expect(entry.stoppedCount).toBe(1);
    entry.onOpen();
    expect(open).toHaveBeenCalledWith('availability');
  });
});
