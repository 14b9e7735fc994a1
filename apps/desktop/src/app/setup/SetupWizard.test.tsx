import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COPY, fill } from '../../copy/copy';
import { CopyProvider } from '../../copy/CopyProvider';
import type { AppState, DeviceSettings } from '../../platform/ipc-contract';
import { activatedState, appState, deferred, FakeNative, silenceConsole } from '../../testing/fake-ipc';
import { SetupWizard } from './SetupWizard';
import { device, FakeApi, FakeApiError, setupDeps } from './testing';

const t = COPY.en;
const B1 = '7c2e9a41-0b3d-4f6a-8e1c-5d9b2a7f3c10';
const B2 = '7c2e9a41-0b3d-4f6a-8e1c-5d9b2a7f3c20';
const REGISTER = `POST /v1/branches/${B1}/devices`;
const DEVICES = `GET /v1/branches/${B1}/devices`;
const SNAPSHOT = { branch: { id: B1 }, catalog: {}, zones: [], tables: [], permissions: [] };

function backEnd(branches: { id: string; name: string }[] = [{ id: B1, name: 'Zamalek' }, { id: B2, name: 'Maadi' }]) {
  return new FakeApi()
    .on('GET /health', () => ({ status: 'ok' }))
    .on('POST /v1/auth/login', () => ({ user: {} }))
    .on('GET /v1/cafes', () => ({ cafes: [{ id: 'c1', name: 'Nile Café' }] }))
    .on('GET /v1/cafes/c1/branches', () => ({
      branches: branches.map((b, i) => ({ id: b.id, public_code: `code${i}abcde`, settings: { name: b.name } })),
    }))
    .on(DEVICES, () => ({ devices: [] }))
    .on(REGISTER, (body) => ({ device: device({ label: (body as { label: string }).label, kind: (body as { kind: 'primary' }).kind }) }))
    .on(`GET /v1/branches/${B1}/bootstrap`, () => SNAPSHOT);
}

const EN = { ...appState().settings, language: 'en' as const };
const activatedEn = (overrides: Partial<AppState> = {}) => activatedState({ settings: EN, ...overrides });
// The warning's first sentence, with the primary's label isolated inside it.
const strongText = (text: string) => (_: string, element: Element | null) => element?.tagName === 'STRONG' && element.textContent === text;

const echo = (args: Record<string, unknown>) => (args as { settings: DeviceSettings }).settings;

function native(activated: AppState = activatedEn({ activation: { tenant_id: null, branch_id: B1, branch_code: 'code0abcde', device_id: device().id, device_kind: 'primary', label: 'Counter' } })) {
  return new FakeNative({
    app_state: () => appState(),
    activation_set: () => activated,
    settings_set: echo,
    printers_list: () => [{ name: 'Kitchen', is_default: true, status: 'ready', label: null }],
    open_web: () => null,
  });
}

function show(fake: FakeNative, api: FakeApi) {
  const { deps, saveBootstrap } = setupDeps(fake.ipc, api);
  const onFinished = vi.fn();
  const states: AppState[] = [];
  const enqueueTestPrint = vi.fn(() => Promise.resolve({} as never));
  function Harness() {
    const [state, setState] = useState(appState({ settings: EN }));
    return (
      <CopyProvider language={state.settings.language}>
        <SetupWizard
          deps={deps}
          state={state}
          onStateChange={(next) => {
            states.push(next);
            setState(next);
          }}
          onFinished={onFinished}
          enqueueTestPrint={enqueueTestPrint}
        />
      </CopyProvider>
    );
  }
  render(<Harness />);
  return { deps, saveBootstrap, onFinished, states, enqueueTestPrint };
}

const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const currentStep = () => document.querySelector('[aria-current="step"]')?.textContent;

async function signIn(email = 'owner@example.com', password = 'secret') {
  await act(async () => click(t.continue));
  fireEvent.change(screen.getByLabelText(t.email), { target: { value: email } });
  fireEvent.change(screen.getByLabelText(t.password), { target: { value: password } });
  await act(async () => click(t.signIn));
}

async function toRegister(fake = native(), api = backEnd()) {
  const shown = show(fake, api);
  await screen.findByRole('button', { name: t.continue });
  await signIn();
  await act(async () => fireEvent.click(screen.getAllByRole('button', { name: t.choose })[0]!));
  expect(currentStep()).toBe(t.stepRegister);
  return { ...shown, fake, api };
}

async function typeLabelAndSubmit(label: string) {
  fireEvent.change(screen.getByLabelText(t.deviceLabel), { target: { value: label } });
  await act(async () => fireEvent.submit(screen.getByLabelText(t.deviceLabel).closest('form')!));
}

beforeEach(silenceConsole);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('SetupWizard', () => {
  it('goes from the checks to the ready step and hands over the activated state', async () => {
    const { fake, api, saveBootstrap, onFinished, states } = await toRegister();
    expect(api.bodies('POST /v1/auth/login')).toEqual([{ email: 'owner@example.com', password: 'secret' }]);

    await typeLabelAndSubmit('  Front counter  ');
    expect(api.bodies(REGISTER)).toEqual([
      { command_id: expect.any(String), label: 'Front counter', kind: 'primary', public_key: expect.any(String) },
    ]);
    expect(fake.called('activation_set')).toHaveLength(1);
    await waitFor(() => expect(currentStep()).toBe(t.stepPrinter));
    expect(saveBootstrap).toHaveBeenCalledWith(B1, SNAPSHOT);
    expect(states.at(-1)?.activation?.branch_id).toBe(B1);

    await screen.findByRole('option', { name: /Kitchen/ });
    await act(async () => click(t.skip));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(t.readyTitle);
    click(t.openPos);
    expect(onFinished).toHaveBeenCalledWith(expect.objectContaining({ activation: expect.objectContaining({ branch_id: B1 }) }));
    expect(fake.called('settings_set')).toEqual([]);
  });

  it('refuses a label of blanks and sends nothing', async () => {
    const { api } = await toRegister();
    await typeLabelAndSubmit('   ');
    expect(screen.getByText(t.deviceLabelRequired)).toBeTruthy();
    expect(api.bodies(REGISTER)).toEqual([]);
  });

  it('with one branch goes straight to register, and back returns to sign-in', async () => {
    show(native(), backEnd([{ id: B1, name: 'Zamalek' }]));
    await screen.findByRole('button', { name: t.continue });
    await signIn();
    expect(currentStep()).toBe(t.stepRegister);
    click(t.back);
    expect(currentStep()).toBe(t.stepSignIn);
  });

  it('with no branch offers the web home page', async () => {
    const fake = native();
    show(fake, backEnd([]));
    await screen.findByRole('button', { name: t.continue });
    await signIn();
    expect(screen.getByText(t.branchEmpty)).toBeTruthy();
    await act(async () => click(t.openWeb));
    expect(fake.called('open_web')).toEqual([{ target: 'home' }]);
  });

  it('with a known primary: Enter joins as an extra device; the other button joins and then promotes', async () => {
    const api = backEnd().on(DEVICES, () => ({ devices: [device({ id: 'aaaaaaaa-0000-4000-8000-000000000001', label: 'Main till' })] }));
    const promoted = device({ kind: 'primary', version: 2 });
    api.on(`POST /v1/devices/${device().id}/promote-primary`, () => ({ device: promoted }));
    const { fake } = await toRegister(native(), api);
    await screen.findByText(strongText(fill(t.primaryExistsNamed, { label: 'Main till' })));
    expect(screen.getByRole('button', { name: t.registerSecondary })).toBeTruthy();

    await typeLabelAndSubmit('Side till');
    expect(api.bodies(REGISTER)).toMatchObject([{ label: 'Side till', kind: 'secondary' }]);
    expect(api.bodies(`POST /v1/devices/${device().id}/promote-primary`)).toEqual([]);
    expect(fake.called('activation_set')[0]).toMatchObject({ activation: { device_kind: 'secondary', label: 'Side till' } });
  });

  it('promotes after joining when asked, and a refused promotion keeps the extra device', async () => {
    const api = backEnd().on(DEVICES, () => ({ devices: [device({ id: 'aaaaaaaa-0000-4000-8000-000000000001', label: 'Main till' })] }));
    let refuse = true;
    api.on(`POST /v1/devices/${device().id}/promote-primary`, () => {
      if (refuse) throw new FakeApiError(409, 'PRIMARY_HAS_PENDING_SYNC');
      return { device: device({ kind: 'primary', version: 2, label: 'Side till' }) };
    });
    const { fake } = await toRegister(native(), api);
    await screen.findByRole('button', { name: t.registerAsPrimary });
    fireEvent.change(screen.getByLabelText(t.deviceLabel), { target: { value: 'Side till' } });
    await act(async () => click(t.registerAsPrimary));
    expect(api.bodies(REGISTER)).toMatchObject([{ kind: 'secondary' }]);
    expect(screen.getByText(t.registeredNotPrimary)).toBeTruthy();
    expect(fake.called('activation_set')).toEqual([]);
    expect(screen.queryByRole('button', { name: t.back })).toBeNull();
    expect((screen.getByLabelText(t.deviceLabel) as HTMLInputElement).disabled).toBe(true);

    refuse = false;
    await act(async () => click(t.retry));
    expect(api.bodies(REGISTER)).toHaveLength(1);
    expect(fake.called('activation_set')[0]).toMatchObject({ activation: { device_kind: 'primary' } });
  });

  it('never warns about this very device when the primary lookup answers after its registration', async () => {
    const lookup = deferred<unknown>();
    const api = backEnd().on(DEVICES, () => lookup.promise);
    const activation = deferred<AppState>();
    const fake = native();
    fake.on('activation_set', () => activation.promise);
    await toRegister(fake, api);
    await typeLabelAndSubmit('Front counter');
    await act(async () => lookup.resolve({ devices: [device({ label: 'Front counter' })] }));
    expect(screen.queryByText(strongText(fill(t.primaryExistsNamed, { label: 'Front counter' })))).toBeNull();
    expect(screen.queryByText(t.primaryExistsBody)).toBeNull();
  });

  it('a refused registration of a primary offers the choice without an error', async () => {
    const api = backEnd().on(REGISTER, () => {
      throw new FakeApiError(409, 'PRIMARY_DEVICE_EXISTS');
    });
    await toRegister(native(), api);
    await typeLabelAndSubmit('Counter');
    expect(screen.getByText(t.primaryExistsTitle)).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: t.registerAsPrimary })).toBeTruthy();
  });

  it('a refused activation keeps the device: the retry activates without registering again', async () => {
    const fake = native();
    let refuse = true;
    fake.on('activation_set', () => {
      if (refuse) throw { code: 'OUTBOX_NOT_SETTLED', message: 'x' };
      return activatedEn();
    });
    const { api } = await toRegister(fake);
    await typeLabelAndSubmit('Counter');
    expect(screen.getByText(t.outboxNotSettled)).toBeTruthy();
    refuse = false;
    await act(async () => click(t.retry));
    expect(api.bodies(REGISTER)).toHaveLength(1);
    expect(fake.called('activation_set')).toHaveLength(2);
    await waitFor(() => expect(currentStep()).toBe(t.stepPrinter));
  });

  it('hands over to the recovery screen when the activated store did not open', async () => {
    const broken = activatedEn({ database: { status: 'migration_failed', detail: 'x' } });
    const { saveBootstrap, states } = await toRegister(native(broken));
    await typeLabelAndSubmit('Counter');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(t.recoveryTitle);
    expect(screen.getByText(new RegExp(t.dbMigrationFailed))).toBeTruthy();
    expect(states.at(-1)).toEqual(broken);
    expect(saveBootstrap).not.toHaveBeenCalled();
  });

  it('a failed download shows its sentence and retries without duplicating anything', async () => {
    const api = backEnd();
    let fail = true;
    api.on(`GET /v1/branches/${B1}/bootstrap`, () => {
      if (fail) throw new FakeApiError(0, 'NETWORK');
      return SNAPSHOT;
    });
    await toRegister(native(), api);
    await typeLabelAndSubmit('Counter');
    await screen.findByText(t.downloadFail);
    expect(console.error).toHaveBeenCalledWith('[setup] branch data download failed', expect.anything());
    fail = false;
    await act(async () => click(t.retry));
    await waitFor(() => expect(currentStep()).toBe(t.stepPrinter));
  });

  it('the printer step saves on continue and test-prints for the activated device', async () => {
    const { fake, onFinished, enqueueTestPrint } = await toRegister();
    await typeLabelAndSubmit('Counter');
    await screen.findByRole('option', { name: /Kitchen/ });
    fireEvent.change(screen.getByLabelText(t.printer), { target: { value: 'Kitchen' } });
    await act(async () => click(t.testPrint));
    expect(enqueueTestPrint).toHaveBeenCalledWith(expect.anything(), device().id, expect.any(String));
    expect(screen.getByText(t.testPrintQueued)).toBeTruthy();
    await act(async () => click(t.continue));
    expect(fake.called('settings_set').at(-1)).toMatchObject({ settings: { printer: 'Kitchen' } });
    click(t.openPos);
    expect(onFinished.mock.calls[0]![0].settings.printer).toBe('Kitchen');
  });

  it('a language switched on the printer step is kept by its save and by the state handed over', async () => {
    const { fake, onFinished } = await toRegister();
    await typeLabelAndSubmit('Counter');
    await screen.findByRole('option', { name: /Kitchen/ });
    await act(async () => click('العربي'));
    expect(currentStep()).toBe(COPY.ar.stepPrinter);
    await act(async () => click(COPY.ar.continue));
    expect(fake.called('settings_set').at(-1)).toMatchObject({ settings: { language: 'ar' } });
    click(COPY.ar.openPos);
    expect(onFinished.mock.calls[0]![0].settings.language).toBe('ar');
  });

  it('a language switched on the ready step keeps the printer saved on the printer step', async () => {
    const { fake, onFinished } = await toRegister();
    await typeLabelAndSubmit('Counter');
    await screen.findByRole('option', { name: /Kitchen/ });
    fireEvent.change(screen.getByLabelText(t.printer), { target: { value: 'Kitchen' } });
    await act(async () => click(t.continue));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(t.readyTitle);
    await act(async () => click('العربي'));
    expect(fake.called('settings_set').at(-1)).toMatchObject({ settings: { printer: 'Kitchen', language: 'ar' } });
    click(COPY.ar.openPos);
    expect(onFinished.mock.calls[0]![0].settings).toMatchObject({ printer: 'Kitchen', language: 'ar' });
  });

  it('skipping after a test print hands over the settings that the test print saved', async () => {
    const { onFinished } = await toRegister();
    await typeLabelAndSubmit('Counter');
    await screen.findByRole('option', { name: /Kitchen/ });
    fireEvent.change(screen.getByLabelText(t.printer), { target: { value: 'Kitchen' } });
    await act(async () => click(t.testPrint));
    await act(async () => click(t.skip));
    click(t.openPos);
    expect(onFinished.mock.calls[0]![0].settings.printer).toBe('Kitchen');
  });

  it('a blocker allows only a retry of the checks', async () => {
    const api = backEnd();
    api.on('GET /health', () => {
      throw new FakeApiError(0, 'NETWORK');
    });
    show(native(), api);
    await screen.findByText(t.checkNetworkFail);
    expect(screen.queryByRole('button', { name: t.continue })).toBeNull();
    api.on('GET /health', () => ({ status: 'ok' }));
    await act(async () => click(t.retry));
    await screen.findByRole('button', { name: t.continue });
  });
});
