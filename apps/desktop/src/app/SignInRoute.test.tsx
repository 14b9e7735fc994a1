import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COPY } from '../copy/copy';
import { CopyProvider } from '../copy/CopyProvider';
import { activatedState, FakeNative, silenceConsole } from '../testing/fake-ipc';
import { fakeRuntime, fakeServices } from '../testing/fake-services';
import { SignInForm } from './screens/SignInForm';
import { FakeApi, FakeApiError, setupDeps } from './setup/testing';
import { ShellContext } from './shell-context';
import { SignInRoute } from './SignInRoute';

const t = COPY.ar;

function fill(email: string, password: string) {
  fireEvent.change(screen.getByLabelText(t.email), { target: { value: email } });
  fireEvent.change(screen.getByLabelText(t.password), { target: { value: password } });
}
const submit = () => act(async () => fireEvent.click(screen.getByRole('button', { name: t.signIn })));

beforeEach(silenceConsole);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('SignInForm', () => {
  function showForm(api: FakeApi) {
    const { deps } = setupDeps(new FakeNative().ipc, api);
    const onSignedIn = vi.fn();
    render(<SignInForm deps={deps} onSignedIn={onSignedIn} />);
    return onSignedIn;
  }

  it('sends the e-mail trimmed and lower-cased and the password as typed', async () => {
    const api = new FakeApi().on('POST /v1/auth/login', () => ({}));
    const onSignedIn = showForm(api);
    fill('  Owner@Example.COM ', '   ');
    await submit();
    expect(api.bodies('POST /v1/auth/login')).toEqual([{ email: 'owner@example.com', password: '   ' }]);
    expect(onSignedIn).toHaveBeenCalledOnce();
    const email = screen.getByLabelText(t.email);
    expect(email.getAttribute('type')).toBe('email');
    expect(email.getAttribute('autocomplete')).toBe('email');
    expect(screen.getByLabelText(t.password).getAttribute('autocomplete')).toBe('current-password');
  });

  it.each([
    ['an empty password', 'owner@example.com', '', [t.passwordRequired]],
    ['a password of 201 characters', 'owner@example.com', 'p'.repeat(201), [t.passwordRequired]],
    ['an e-mail of 255 characters', `${'a'.repeat(243)}@example.com`, 'x', [t.emailInvalid]],
    ['both wrong', 'owner@', '', [t.emailInvalid, t.passwordRequired]],
  ])('shows field messages and sends nothing for %s', async (_name, email, password, messages) => {
    const api = new FakeApi();
    showForm(api);
    fill(email, password);
    await submit();
    expect(Array.from(document.querySelectorAll('.field-error')).map((e) => e.textContent)).toEqual(messages);
    expect(api.calls).toEqual([]);
  });

  it('keeps the owner on the form with an error after a refusal', async () => {
    const api = new FakeApi().on('POST /v1/auth/login', () => {
      throw new FakeApiError(401, 'INVALID_CREDENTIALS');
    });
    const onSignedIn = showForm(api);
    fill('owner@example.com', 'wrong');
    await submit();
    expect(screen.getByRole('alert').textContent).not.toBe('');
    expect(onSignedIn).not.toHaveBeenCalled();
    expect((screen.getByLabelText(t.email) as HTMLInputElement).value).toBe('owner@example.com');
  });
});

describe('SignInRoute', () => {
  it('releases the splash and returns to the POS without leaving "/login" behind', async () => {
    document.body.innerHTML = '<div id="boot-splash"></div>';
    const native = new FakeNative();
    const runtime = fakeRuntime(native.ipc, fakeServices().services);
    const release = vi.spyOn(runtime.splash, 'release');
    const api = new FakeApi().on('POST /v1/auth/login', () => ({}));
    const { deps } = setupDeps(native.ipc, api);
    const setMenuOpen = vi.fn();
    const router = createMemoryRouter(
      [
        { path: '/pos', element: <p>pos</p> },
        { path: '/login', element: <SignInRoute deps={deps} /> },
      ],
      { initialEntries: ['/pos', '/login'], initialIndex: 1 },
    );
    render(
      <CopyProvider language="ar">
        <ShellContext.Provider
          value={{ runtime, state: activatedState(), setState: vi.fn(), menuOpen: false, setMenuOpen, updates: {} as never, openUpdates: vi.fn(), menuStart: 'home' }}
        >
          <RouterProvider router={router} />
        </ShellContext.Provider>
      </CopyProvider>,
    );
    expect(release).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: t.menuOpen }));
    expect(setMenuOpen).toHaveBeenCalledWith(true);

    fill('owner@example.com', 'secret');
    await submit();
    expect(screen.getByText('pos')).toBeTruthy();
    expect(router.state.location.pathname).toBe('/pos');
    await act(async () => router.navigate(-1));
    expect(router.state.location.pathname).toBe('/pos');
  });
});
