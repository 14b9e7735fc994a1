import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COPY } from '../copy/copy';
import type { AppState } from '../platform/ipc-contract';
import type { PrintCoordinatorOptions } from './services';
import { ACTIVATION, FakeNative, activatedState, appState, deferred, silenceConsole } from '../testing/fake-ipc';
import { fakeRuntime, fakeServices } from '../testing/fake-services';
import { App } from './App';

function boot(native: FakeNative, setup = fakeServices()) {
  const runtime = fakeRuntime(native.ipc, setup.services);
  const view = render(<App runtime={runtime} />);
  return { ...setup, runtime, view };
}

const pressF10 = () => fireEvent.keyDown(window, { key: 'F10' });
function openMenuAndConfirm(entry: string, confirm: string) {
  pressF10();
  fireEvent.click(screen.getByText(entry));
  fireEvent.click(screen.getByText(confirm));
}
const dialog = () => document.querySelector('dialog[open]');

beforeEach(() => {
  document.body.innerHTML = '<div id="boot-splash"></div>';
  silenceConsole();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the root screen', () => {
  it.each([
    ['no activation: setup', appState(), 'setup wizard (ar)'],
    ['an activation: the POS', activatedState(), 'pos downtown'],
    ['a corrupt store with an activation: recovery', activatedState({ database: { status: 'corrupt', detail: 'x' } }), COPY.ar.recoveryTitle],
    ['a damaged activation file: recovery', appState({ database: { status: 'activation_damaged', detail: 'x' } }), COPY.ar.recoveryTitle],
    ['a newer schema, in English: recovery', appState({ database: { status: 'schema_too_new', detail: 'x' }, settings: { ...appState().settings, language: 'en' } }), COPY.en.recoveryTitle],
  ])('%s', async (_name, state, text) => {
    const native = new FakeNative({ app_state: () => state });
    boot(native);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('shows the loading view until the state is read, then passes the clock flag on', async () => {
    const answer = deferred<AppState>();
    const native = new FakeNative({ app_state: () => answer.promise });
    const { platform } = boot(native);
    expect(screen.getByRole('status').textContent).toContain(COPY.ar.loading);
    await act(async () => answer.resolve(activatedState({ clock_trusted: false })));
    expect(platform.trusted).toBe(false);
  });

  it('shows the Arabic boot failure whatever the language, and boots again on retry', async () => {
    let fail = true;
    const native = new FakeNative({
      app_state: () => {
        if (fail) throw { code: 'INTERNAL', message: 'x' };
        return appState({ settings: { ...appState().settings, language: 'en' } });
      },
    });
    const splash = document.getElementById('boot-splash');
    boot(native);
    expect(await screen.findByText(COPY.ar.bootFailed)).toBeTruthy();
    // The splash removes itself shortly after its release: read the element, not a lookup. The
    // release follows the failure screen's render, so it may come a moment after the text.
    await waitFor(() => expect(splash?.dataset.state).toBe('done'));
    fail = false;
    fireEvent.click(screen.getByText(COPY.ar.retry));
    expect(await screen.findByText('setup wizard (en)')).toBeTruthy();
  });

  it('releases the splash for setup and recovery but leaves it to the POS when activated', async () => {
    const native = new FakeNative({ app_state: () => activatedState() });
    const splash = document.getElementById('boot-splash');
    const { services, platform } = boot(native, fakeServices());
    const onReady = vi.fn();
    services.PosWorkspace = () => {
      onReady();
      return <p>pos without ready</p>;
    };
    expect(await screen.findByText('pos without ready')).toBeTruthy();
    // The root's splash effect runs in the same pass as the shell's, after the POS shows: once the
    // menu opener is set, a release would have happened.
    await waitFor(() => expect(platform.menuOpener).not.toBeNull());
    expect(splash?.isConnected && splash.dataset.state).toBeUndefined();
  });

  it('writes the device language and direction on native screens', async () => {
    const native = new FakeNative({
      app_state: () => appState({ database: { status: 'corrupt', detail: 'x' }, settings: { ...appState().settings, language: 'en' } }),
    });
    boot(native);
    await screen.findByText(COPY.en.recoveryTitle);
    const frame = document.querySelector('.native-screen');
    expect([frame?.getAttribute('dir'), frame?.getAttribute('lang')]).toEqual(['ltr', 'en']);
  });
});

describe('the activated shell', () => {
  async function activated(native: FakeNative, setup = fakeServices()) {
    const booted = boot(native, setup);
    await screen.findByText('pos downtown');
    // The shell's effects (the F10 listener, the platform's wiring) run after the POS shows, all in
    // one pass: the menu opener is one of them.
    await waitFor(() => expect(booted.platform.menuOpener).not.toBeNull());
    return booted;
  }

  it('wires the platform, the coordinator and the update watch, and tears them down on forget', async () => {
    const native = new FakeNative({ app_state: () => activatedState({ settings: { ...appState().settings, printer: 'Kitchen' } }), activation_clear: () => appState() });
    const splash = document.getElementById('boot-splash');
    const { platform, coordinator, updates, services } = await activated(native);
    expect(services.projectActivation).toHaveBeenCalledWith(ACTIVATION);
    expect(platform.activation?.deviceId).toBe(ACTIVATION.device_id);
    expect(platform.receiptPrinter).toBe('Kitchen');
    expect(platform.menuOpener).not.toBeNull();
    expect(coordinator.start).toHaveBeenCalled();
    expect(updates.start).toHaveBeenCalled();
    expect(splash?.dataset.state).toBe('done');

    openMenuAndConfirm(COPY.ar.menuForget, COPY.ar.forgetConfirm);
    expect(await screen.findByText('setup wizard (ar)')).toBeTruthy();
    expect(services.clearActivationProjection).toHaveBeenCalled();
    expect(services.clearDeviceKeyPair).toHaveBeenCalled();
    // The activated shell's clean-ups are passive effects: React may run them after the wizard
    // is on screen.
    await waitFor(() => {
      expect(coordinator.stop).toHaveBeenCalled();
      expect(updates.stop).toHaveBeenCalled();
      expect([platform.activation, platform.menuOpener]).toEqual([null, null]);
    });
  });

  it("hands the coordinator the activation, this device's preferences, the cached bootstrap and the ambiguous-print notice", async () => {
    const native = new FakeNative({ app_state: () => activatedState() });
    const setup = fakeServices();
    const bootstrap = { branch: { settings: { name: 'وسط البلد', receipt_footer: '' } } };
    setup.platform.openOfflineStore = () =>
      Promise.resolve({ loadBootstrap: (branchId: string) => Promise.resolve(branchId === ACTIVATION.branch_id ? bootstrap : null) } as never);
    localStorage.setItem(`tovrel_print_prefs:${ACTIVATION.device_id}`, '{"autoPrint":true,"copies":2}');
    await activated(native, setup);
    const [options] = setup.services.createPrintCoordinator.mock.calls[0] as unknown as [PrintCoordinatorOptions];
    expect(options).toMatchObject({ branchId: ACTIVATION.branch_id, deviceId: ACTIVATION.device_id });
    expect(options.loadPrefs(ACTIVATION.device_id)).toEqual({ autoPrint: true, copies: 2 });
    await expect(options.loadBootstrap(ACTIVATION.branch_id)).resolves.toBe(bootstrap);
    act(() => options.onAmbiguousJobs(2));
    expect(await screen.findByText(COPY.ar.printAmbiguous.replace('{count}', '2'))).toBeTruthy();
    localStorage.clear();
  });

  it('toggles the menu with F10, always opening on home', async () => {
    const native = new FakeNative({ app_state: () => activatedState() });
    await activated(native);
    pressF10();
    expect(dialog()).not.toBeNull();
    fireEvent.click(screen.getByText(COPY.ar.menuUpdates));
    expect(screen.getByText('updates panel')).toBeTruthy();
    pressF10();
    expect(dialog()).toBeNull();
    pressF10();
    expect(screen.getByText(COPY.ar.menuSettings)).toBeTruthy();
    expect(screen.queryByText('updates panel')).toBeNull();
  });

  it('opens the same menu from the POS through the platform', async () => {
    const native = new FakeNative({ app_state: () => activatedState() });
    const { platform } = await activated(native);
    act(() => platform.menuOpener?.());
    expect(screen.getByText(COPY.ar.menuTitle)).toBeTruthy();
  });

  it('refuses sign-out and forget while the POS is busy, without invoking anything', async () => {
    const native = new FakeNative({ app_state: () => activatedState(), session_clear: () => null });
    const { platform } = await activated(native);
    platform.busy = true;
    openMenuAndConfirm(COPY.ar.menuSignOut, COPY.ar.signOutConfirm);
    expect(screen.getByText(COPY.ar.busyRefused)).toBeTruthy();
    expect(native.called('session_clear')).toHaveLength(0);
  });

  it('signs out to the sign-in route and keeps the shell', async () => {
    const native = new FakeNative({ app_state: () => activatedState(), session_clear: () => null });
    await activated(native);
    openMenuAndConfirm(COPY.ar.menuSignOut, COPY.ar.signOutConfirm);
    expect(await screen.findByText('sign-in route')).toBeTruthy();
    expect(dialog()).toBeNull();
  });

  it('shows the outbox sentence when forgetting is refused and keeps the device', async () => {
    const native = new FakeNative({
      app_state: () => activatedState(),
      activation_clear: () => {
        throw { code: 'OUTBOX_NOT_SETTLED', message: 'the outbox still has unsent or unresolved commands' };
      },
    });
    const { services } = await activated(native);
    openMenuAndConfirm(COPY.ar.menuForget, COPY.ar.forgetConfirm);
    expect(await screen.findByText(COPY.ar.outboxNotSettled)).toBeTruthy();
    expect(native.called('app_state')).toHaveLength(2);
    expect(screen.getByText('pos downtown')).toBeTruthy();
    expect(services.clearDeviceKeyPair).not.toHaveBeenCalled();
  });

  it('follows the native side after a failed forget that already let go of the activation', async () => {
    let activation: AppState['activation'] = ACTIVATION;
    const native = new FakeNative({
      app_state: () => activatedState({ activation }),
      activation_clear: () => {
        activation = null; // the activation was dropped, then a later step failed
        throw { code: 'IO_ERROR', message: 'file system error: activation.json' };
      },
    });
    const { services, platform } = await activated(native);
    openMenuAndConfirm(COPY.ar.menuForget, COPY.ar.forgetConfirm);
    expect(await screen.findByText('setup wizard (ar)')).toBeTruthy();
    expect(services.clearActivationProjection).toHaveBeenCalled();
    expect(services.clearDeviceKeyPair).toHaveBeenCalled();
    await waitFor(() => expect(platform.activation).toBeNull());
  });

  it('raises one close-blocked notice per text, and again after it was dismissed', async () => {
    const native = new FakeNative({ app_state: () => activatedState() });
    await activated(native);
    await waitFor(() => expect(native.listenerCount('close-blocked')).toBe(1));
    act(() => native.emit('close-blocked', null));
    act(() => native.emit('close-blocked', null));
    expect(screen.getAllByText(COPY.ar.closeBlocked)).toHaveLength(1);
    fireEvent.click(screen.getByText(COPY.ar.dismiss));
    expect(screen.queryByText(COPY.ar.closeBlocked)).toBeNull();
    act(() => native.emit('close-blocked', null));
    expect(screen.getAllByText(COPY.ar.closeBlocked)).toHaveLength(1);
  });

  it('does nothing on F10 while the recovery screen shows', async () => {
    const native = new FakeNative({ app_state: () => activatedState({ database: { status: 'corrupt', detail: 'x' } }) });
    boot(native);
    await screen.findByText(COPY.ar.recoveryTitle);
    pressF10();
    expect(dialog()).toBeNull();
  });

  it('redraws the open menu in the new language when settings switch it, staying on settings', async () => {
    const native = new FakeNative({
      app_state: () => activatedState(),
      printers_list: () => [],
      settings_set: (args) => (args as { settings: AppState['settings'] }).settings,
    });
    await activated(native);
    pressF10();
    fireEvent.click(screen.getByText(COPY.ar.menuSettings));
    fireEvent.click(screen.getByLabelText('English'));
    fireEvent.click(screen.getByText(COPY.ar.save));
    expect(await screen.findByText(COPY.en.menuSettings)).toBeTruthy();
    expect(document.querySelector('.native-menu')?.getAttribute('dir')).toBe('ltr');
    expect(screen.getByText(COPY.en.saved)).toBeTruthy();
  });
});

describe('setup', () => {
  it('keeps the wizard after a language switch even once activated; only the finish enters the shell', async () => {
    const native = new FakeNative({ app_state: () => appState() });
    const setup = fakeServices();
    let props: { onStateChange: (s: AppState) => void; onFinished: (s: AppState) => void } | null = null;
    setup.services.SetupWizard = (p) => {
      props = p;
      return <p>wizard {p.state.settings.language}</p>;
    };
    boot(native, setup);
    await screen.findByText('wizard ar');
    const english = activatedState({ settings: { ...appState().settings, language: 'en' } });
    act(() => props!.onStateChange(english));
    expect(screen.getByText('wizard en')).toBeTruthy();
    act(() => props!.onFinished(english));
    expect(await screen.findByText('pos downtown')).toBeTruthy();
  });
});
