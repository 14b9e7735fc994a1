import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BranchRefContext } from '../../lib/branch-ref.ts';
import { createBrowserPlatform, setPlatform, type PlatformHttpRequest } from '../../platform/platform.ts';
import { PosGateCard } from './components/PosGateCard.tsx';
import { LockScreen, WRONG_PIN_MESSAGE } from './LockScreen.tsx';
import { staffSession, uuid } from './testdata/records.ts';

const DEVICE = uuid(800);
const STAFF = [
  { id: uuid(3), display_name: 'منى', role: 'cashier' as const },
  { id: uuid(4), display_name: 'كريم', role: 'manager' as const },
];

let answer: (request: PlatformHttpRequest) => { status: number; body: unknown };
let bodies: unknown[];

beforeEach(() => {
  bodies = [];
  answer = () => ({ status: 200, body: { staff_session: staffSession() } });
  setPlatform({
    ...createBrowserPlatform(),
    http: async (request) => {
      bodies.push(request.body === undefined ? undefined : JSON.parse(request.body));
      const { status, body } = answer(request);
      return { status, text: JSON.stringify(body) };
    },
  });
});

afterEach(() => {
  cleanup();
  setPlatform(null);
});

const dots = () => document.querySelectorAll('.lock-screen__pin-dots .filled').length;
const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
const refusal = (code: string) => ({ error: { code, message: 'x', correlation_id: 'c' } });

function mount(onUnlocked = vi.fn(), onDeviceRevoked = vi.fn(), staff = STAFF) {
  render(<LockScreen deviceId={DEVICE} deviceLabel="كاشير 1" staff={staff} onUnlocked={onUnlocked} onDeviceRevoked={onDeviceRevoked} />);
  return { onUnlocked, onDeviceRevoked };
}

describe('LockScreen', () => {
  it('opens on the first member and sends the chosen member with the typed PIN once', async () => {
    const { onUnlocked } = mount();
    expect(screen.getByRole('button', { name: /منى/ }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: /كريم/ }));
    for (const key of ['4', '3', '2', '1']) fireEvent.keyDown(document.body, { key });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    await flush();
    expect(bodies).toEqual([{ staff_id: uuid(4), pin: '4321' }]);
    expect(onUnlocked).toHaveBeenCalledWith(staffSession());
    expect(dots()).toBe(0);
  });

  it('sends the PIN only once what the last lock had under way is done', async () => {
    let lockDone!: () => void;
    const beforeUnlock = vi.fn(() => new Promise<void>((resolve) => (lockDone = resolve)));
    render(<LockScreen deviceId={DEVICE} deviceLabel="كاشير 1" staff={STAFF} onUnlocked={vi.fn()} beforeUnlock={beforeUnlock} />);
    for (const key of ['4', '3', '2', '1']) fireEvent.keyDown(document.body, { key });
    fireEvent.click(screen.getByRole('button', { name: 'ادخل' }));
    await flush();
    expect(beforeUnlock).toHaveBeenCalledTimes(1);
    expect(bodies).toEqual([]);
    lockDone();
    await flush();
    expect(bodies).toEqual([{ staff_id: uuid(3), pin: '4321' }]);
  });

  it.each([
    ['INVALID_CREDENTIALS', 401, WRONG_PIN_MESSAGE, false],
    ['DEVICE_REVOKED', 403, null, true],
  ])('a refusal %s clears the PIN and shows its sentence', async (code, status, text, revoked) => {
    answer = () => ({ status, body: refusal(code) });
    const { onDeviceRevoked } = mount();
    for (const key of ['1', '2', '3', '4']) fireEvent.keyDown(document.body, { key });
    fireEvent.click(screen.getByRole('button', { name: 'ادخل' }));
    await flush();
    expect(dots()).toBe(0);
    expect(onDeviceRevoked).toHaveBeenCalledTimes(revoked ? 1 : 0);
    const alert = screen.getByRole('alert');
    if (text) expect(alert.textContent).toBe(text);
    // The next digit clears the sentence; the chosen member stays.
    fireEvent.keyDown(document.body, { key: '5' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: /منى/ }).getAttribute('aria-pressed')).toBe('true');
  });

  it('cannot be dismissed with Escape, and shows only a warning without staff', () => {
    mount(undefined, undefined, []);
    const dialog = screen.getByRole('dialog', { name: 'دخول الكاشير' });
    const notCancelled = fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(notCancelled).toBe(false);
    expect(screen.getByRole('status').textContent).toContain('مفيش موظفين نشطين على الفرع');
    expect(screen.queryByRole('group', { name: 'لوحة الأرقام' })).toBeNull();
  });
});

describe('PosGateCard', () => {
  it('offers the shell menu only inside a shell', () => {
    const card = () =>
      render(
        <MemoryRouter>
          <BranchRefContext.Provider value={{ branchId: uuid(900), ref: 'm0rvat2d3x' }}>
            <PosGateCard title="الجهاز مقفول" body="…" action={null} />
          </BranchRefContext.Provider>
        </MemoryRouter>,
      );
    card();
    expect(screen.queryByRole('button', { name: 'قائمة الجهاز' })).toBeNull();
    cleanup();
    const openMenu = vi.fn();
    setPlatform({ ...createBrowserPlatform(), shell: { menuLabel: 'قائمة الجهاز', openMenu } });
    card();
    fireEvent.click(screen.getByRole('button', { name: 'قائمة الجهاز' }));
    expect(openMenu).toHaveBeenCalled();
  });
});
