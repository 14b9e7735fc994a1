import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COPY, fill } from '../../copy/copy';
import { CopyProvider } from '../../copy/CopyProvider';
import type { Language, UpdateStatus } from '../../platform/ipc-contract';
import { FakeNative, activatedState, deferred } from '../../testing/fake-ipc';
import { fakePlatform, fakeRuntime, fakeServices } from '../../testing/fake-services';
import { ShellContext, type ShellContextValue } from '../shell-context';
import { UpdateBanner } from '../UpdateBanner';
import { UpdateWatch } from '../update-watch';
import { UpdatesPanel } from './UpdatesPanel';

const en = COPY.en;
const offer = (version: string, notes: string | null = null): UpdateStatus => ({ configured: true, available: { version, notes } });

function setup({ configured = true, busy = false, native = new FakeNative() } = {}) {
  const platform = fakePlatform();
  platform.busy = busy;
  const runtime = fakeRuntime(native.ipc, fakeServices(platform).services);
  const watch = new UpdateWatch(native.ipc, configured);
  const openUpdates = vi.fn();
  let setLanguage!: (language: Language) => void;
  function Harness({ children }: { children: React.ReactNode }) {
    const [language, set] = useState<Language>('en');
    setLanguage = set;
    const value: ShellContextValue = {
      runtime,
      state: activatedState({ updates_configured: configured }),
      setState: vi.fn(),
      menuOpen: true,
      setMenuOpen: vi.fn(),
      updates: watch,
      openUpdates,
      menuStart: 'updates',
    };
    return (
      <CopyProvider language={language}>
        <ShellContext.Provider value={value}>{children}</ShellContext.Provider>
      </CopyProvider>
    );
  }
  return { native, watch, openUpdates, platform, Harness, language: (l: Language) => act(() => setLanguage(l)) };
}

afterEach(cleanup);

describe('UpdatesPanel', () => {
  it('without a channel shows only that updates are not available, and checks nothing', () => {
    const { native, Harness } = setup({ configured: false });
    render(<Harness><UpdatesPanel /></Harness>);
    expect(screen.getByText(en.updatesNotConfigured)).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    expect(native.called('update_check')).toEqual([]);
  });

  it('shows the check going on, then the latest-version line; a language change checks again', async () => {
    const answer = deferred<UpdateStatus>();
    const native = new FakeNative({ update_check: () => answer.promise });
    const { Harness, language } = setup({ native });
    render(<Harness><UpdatesPanel /></Harness>);
    expect(screen.getByRole('status').textContent).toBe(en.updatesChecking);
    await act(async () => answer.resolve({ configured: true, available: null }));
    expect(screen.getByText(en.upToDate)).toBeTruthy();
    language('ar');
    await act(async () => undefined);
    expect(native.called('update_check')).toHaveLength(2);
    expect(screen.getByText(COPY.ar.upToDate)).toBeTruthy();
  });

  it('shows the release and its notes; while the POS is busy the install waits', async () => {
    const native = new FakeNative({ update_check: () => offer('0.3.3', 'إيصالات أسرع') });
    const { Harness } = setup({ native, busy: true });
    render(<Harness><UpdatesPanel /></Harness>);
    expect(await screen.findByText(fill(en.updateAvailable, { version: '0.3.3' }))).toBeTruthy();
    expect(screen.getByText('إيصالات أسرع').getAttribute('dir')).toBe('auto');
    expect(screen.getByText(en.installBusy)).toBeTruthy();
    expect((screen.getByRole('button', { name: en.install }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a failed check shows its sentence', async () => {
    const native = new FakeNative({ update_check: () => { throw { code: 'NETWORK', message: 'update server: could not connect' }; } });
    const { Harness } = setup({ native });
    render(<Harness><UpdatesPanel /></Harness>);
    expect((await screen.findByRole('alert')).textContent).toBe(en.genericError);
    expect(screen.queryByText(en.updatesChecking)).toBeNull();
  });

  it('a refused install shows its sentence and can be tapped again; a started one shows installing', async () => {
    const refusals = [
      { code: 'BUSY', message: 'orders or payments are still being sent' },
      { code: 'NETWORK', message: 'update server: the package was signed with another key' },
    ];
    const started = deferred<null>();
    const native = new FakeNative({
      update_check: () => offer('0.3.3'),
      update_install: () => {
        const refusal = refusals.shift();
        if (refusal) throw refusal;
        return started.promise;
      },
    });
    const { Harness } = setup({ native });
    render(<Harness><UpdatesPanel /></Harness>);
    const button = (await screen.findByRole('button', { name: en.install })) as HTMLButtonElement;
    for (const sentence of [en.busyRefused, en.genericError]) {
      await act(async () => fireEvent.click(button));
      expect(screen.getByRole('alert').textContent).toBe(sentence);
      expect(button.disabled).toBe(false);
    }
    await act(async () => fireEvent.click(button));
    expect(screen.getByText(en.installing)).toBeTruthy();
    expect(button.getAttribute('aria-busy')).toBe('true');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(native.called('update_install')).toEqual([{}, {}, {}]);
  });
});

describe('UpdateBanner', () => {
  it('announces a found version until dismissed for it; a higher one returns, none removes it', async () => {
    let next: UpdateStatus = offer('0.3.3');
    const native = new FakeNative({ update_check: () => next });
    const { Harness, watch, openUpdates } = setup({ native });
    const { container } = render(<Harness><UpdateBanner /></Harness>);
    expect(container.textContent).toBe('');

    await act(() => watch.check());
    expect(container.querySelector('.notice.info')?.textContent).toContain(fill(en.updateReady, { version: '0.3.3' }));
    fireEvent.click(screen.getByRole('button', { name: en.updateOpen }));
    expect(openUpdates).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole('button', { name: en.updateLater }));
    expect(container.textContent).toBe('');
    await act(() => watch.check());  // the same version again: still dismissed
    expect(container.textContent).toBe('');

    next = offer('0.3.4');
    await act(() => watch.check());
    expect(container.textContent).toContain('0.3.4');

    next = { configured: true, available: null };
    await act(() => watch.check());
    expect(container.textContent).toBe('');
  });
});
