import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from '../../../components/Dialog.tsx';
import { entryOrder, MORE_LABEL, TopBarMore } from './TopBarMore.tsx';

afterEach(cleanup);

/**
 * The menu as the top bar fills it: a toggle that opens nothing, an entry that opens a dialog and
 * a third plain entry; beside it, a field of the page to move the focus to.
 */
function Bar({ onOpenChange }: { onOpenChange?: (open: boolean) => void }) {
  const [on, setOn] = useState(false);
  const [dialog, setDialog] = useState(false);
  return (
    <>
      <TopBarMore onOpenChange={onOpenChange}>
        <button type="button" aria-pressed={on} aria-label="طباعة" onClick={() => setOn((was) => !was)}>
          طباعة
        </button>
        <button type="button" aria-label="الأصناف" onClick={() => setDialog(true)}>
          الأصناف
        </button>
        <button type="button" aria-label="الوردية">
          الوردية
        </button>
      </TopBarMore>
      <input aria-label="بحث" />
      <Dialog open={dialog} onClose={() => setDialog(false)} title="الأصناف المتاحة">
        <button type="button">وقّف</button>
      </Dialog>
    </>
  );
}

const more = () => screen.getByRole('button', { name: MORE_LABEL });
const focusedName = () => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName;
const menuOpen = () => more().getAttribute('aria-expanded') === 'true';

async function openMenu() {
  const user = userEvent.setup();
  render(<Bar />);
  await user.click(more());
  return user;
}

describe('the overflow menu keeps the focus', () => {
  it('moves between its entries with the arrow keys, Home and End, from the first entry on opening', async () => {
    const user = await openMenu();
    expect(menuOpen()).toBe(true);
    expect(focusedName()).toBe('طباعة');
    const steps: Array<[string, string]> = [
      ['{ArrowDown}', 'الأصناف'],
      ['{ArrowDown}', 'الوردية'],
      ['{ArrowDown}', 'طباعة'],
      ['{ArrowUp}', 'الوردية'],
      ['{Home}', 'طباعة'],
      ['{End}', 'الوردية'],
    ];
    for (const [key, name] of steps) {
      await user.keyboard(key);
      expect([key, focusedName()]).toEqual([key, name]);
    }
  });

  it('closes on Escape and gives the focus to «المزيد»', async () => {
    const user = await openMenu();
    await user.keyboard('{ArrowDown}{Escape}');
    expect(menuOpen()).toBe(false);
    expect(document.activeElement).toBe(more());
    expect(screen.queryByRole('button', { name: 'الأصناف' })).toBeNull();
  });

  it('closes after a choice that opens nothing, with the choice made and the focus on «المزيد»', async () => {
    const user = await openMenu();
    await user.keyboard('{Enter}');
    expect(menuOpen()).toBe(false);
    expect(document.activeElement).toBe(more());
    await user.click(more());
    expect(screen.getByRole('button', { name: 'طباعة' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('hands «المزيد» to a dialog it opens as the opener: the focus goes inside, and back to «المزيد» when it closes', async () => {
    const user = await openMenu();
    await user.click(screen.getByRole('button', { name: 'الأصناف' }));
    const dialog = document.querySelector('dialog[open]') as HTMLDialogElement;
    expect(dialog).not.toBeNull();
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(menuOpen()).toBe(false);
    await user.keyboard('{Escape}');
    expect(document.querySelector('dialog[open]')).toBeNull();
    expect(document.activeElement).toBe(more());
  });

  it('closes without taking the focus back when the focus or a tap goes elsewhere', async () => {
    const user = await openMenu();
    await user.click(screen.getByRole('textbox', { name: 'بحث' }));
    expect(menuOpen()).toBe(false);
    expect(focusedName()).toBe('بحث');
    await user.click(more());
    await user.keyboard('{End}');
    await user.tab();
    expect(menuOpen()).toBe(false);
    expect(focusedName()).toBe('بحث');
  });

  it('tells the bar whether it is open, and closed when it goes', async () => {
    const onOpenChange = vi.fn();
    const user = userEvent.setup();
    const view = render(<Bar onOpenChange={onOpenChange} />);
    await user.click(more());
    await user.keyboard('{Escape}');
    await user.click(more());
    view.unmount();
    expect(onOpenChange.mock.calls.map(([open]) => open)).toEqual([false, true, false, true, false]);
  });
});

describe('entryOrder', () => {
  it('steps on and wraps with the arrows, runs from either end with Home and End, and ignores other keys', () => {
    const cases: Array<[string, number, number[] | null]> = [
      ['ArrowDown', 1, [2, 3, 0]],
      ['ArrowDown', 3, [0, 1, 2]],
      ['ArrowDown', -1, [0, 1, 2, 3]],
      ['ArrowUp', 0, [3, 2, 1]],
      ['ArrowUp', -1, [3, 2, 1, 0]],
      ['Home', 2, [0, 1, 2, 3]],
      ['End', 0, [3, 2, 1, 0]],
      ['Tab', 0, null],
    ];
    for (const [key, index, order] of cases) expect([key, index, entryOrder(key, index, 4)]).toEqual([key, index, order]);
  });
});
