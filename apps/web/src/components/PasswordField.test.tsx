import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { PasswordField } from './PasswordField';

afterEach(cleanup);

describe('PasswordField', () => {
  it('starts hidden and reveals without touching the value or the autocomplete hint', async () => {
    render(<PasswordField label="كلمة السر" autoComplete="current-password" defaultValue="s3cret" />);
    const input = screen.getByLabelText('كلمة السر');
    expect(input).toHaveProperty('type', 'password');
    const toggle = screen.getByRole('button', { name: 'اظهر اللي مكتوب' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(toggle.getAttribute('aria-controls')).toBe(input.id);

    await userEvent.click(toggle);
    expect(input).toHaveProperty('type', 'text');
    expect(input).toHaveProperty('value', 's3cret');
    expect(input.getAttribute('autocomplete')).toBe('current-password');
    const hide = screen.getByRole('button', { name: 'اخفي اللي مكتوب' });
    expect(hide.getAttribute('aria-pressed')).toBe('true');
    // The input stays the only control named by the label.
    expect(screen.getAllByLabelText('كلمة السر')).toHaveLength(1);

    await userEvent.click(hide);
    expect(input).toHaveProperty('type', 'password');
  });

  it('disables its button with the field and keeps a given id', () => {
    render(<PasswordField label="Password" id="pw" disabled />);
    expect(screen.getByLabelText('Password').id).toBe('pw');
    expect(screen.getByRole('button', { name: 'اظهر اللي مكتوب' })).toHaveProperty('disabled', true);
  });
});
