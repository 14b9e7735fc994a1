import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PinPad } from './PinPad.tsx';

function Harness({ onSubmit = () => undefined, disabled = false }: { onSubmit?: (pin: string) => void; disabled?: boolean }) {
  const [pin, setPin] = useState('');
  return (
    <>
      <input aria-label="other" />
      <output data-testid="pin">{pin}</output>
      <PinPad value={pin} onChange={setPin} onSubmit={() => onSubmit(pin)} disabled={disabled} hint="hint" />
    </>
  );
}

const pin = () => screen.getByTestId('pin').textContent;
const type = (key: string, init: KeyboardEventInit = {}, target: Element = document.body) =>
  fireEvent.keyDown(target, { key, ...init });

describe('PinPad', () => {
  afterEach(cleanup);

  it('takes digits from anywhere on the page, Arabic-Indic ones as ASCII, and drops a seventh', () => {
    render(<Harness />);
    for (const key of ['1', '٢', '۳', '4', '5', '6', '7']) type(key);
    expect(pin()).toBe('123456');
    type('Backspace');
    expect(pin()).toBe('12345');
    expect(screen.getByRole('group', { name: 'رمز PIN' }).textContent).toContain('رمز PIN: 5 من 6 أرقام');
  });

  it('leaves keys aimed at another input, or with a modifier held, alone', () => {
    render(<Harness />);
    type('1', {}, screen.getByLabelText('other'));
    type('2', { ctrlKey: true });
    type('3', { altKey: true });
    type('4', { metaKey: true });
    expect(pin()).toBe('');
  });

  it('submits on Enter only with four digits, and Enter on a focused key does not press it', () => {
    const onSubmit = vi.fn();
    render(<Harness onSubmit={onSubmit} />);
    for (const key of ['1', '2', '3']) type(key);
    type('Enter');
    expect(onSubmit).not.toHaveBeenCalled();
    type('4');
    const key9 = screen.getByRole('button', { name: '9' });
    key9.focus();
    const notPressed = fireEvent.keyDown(key9, { key: 'Enter' });
    expect(notPressed).toBe(false);
    expect(onSubmit).toHaveBeenCalledWith('1234');
    expect(pin()).toBe('1234');
  });

  it('reads 1-2-3 left to right and is inert while disabled', () => {
    render(<Harness disabled />);
    const pad = screen.getByRole('group', { name: 'لوحة الأرقام' });
    expect(pad.getAttribute('dir')).toBe('ltr');
    expect(Array.from(pad.querySelectorAll('button')).map((b) => b.textContent)).toEqual(
      ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'مسح', '0', 'حذف'],
    );
    type('1');
    expect(pin()).toBe('');
    expect((screen.getByRole('button', { name: '1' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
