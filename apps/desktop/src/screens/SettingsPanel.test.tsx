import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COPY } from '../copy/copy';
import { CopyProvider } from '../copy/CopyProvider';
import type { AppState, DeviceSettings, PrinterInfo } from '../platform/ipc-contract';
import { FakeNative, activatedState, appState, deferred, silenceConsole } from '../testing/fake-ipc';
import type { EnqueueTestPrint } from './PrinterFields';
import { SettingsPanel } from './SettingsPanel';

const PRINTERS: PrinterInfo[] = [
  { name: 'Kitchen', is_default: true, status: 'ready', label: null },
  { name: 'Bar', is_default: false, status: 'offline', label: null },
];

const echo = (args: Record<string, unknown>) => (args as { settings: DeviceSettings }).settings;

interface HarnessProps {
  native: FakeNative;
  initial: AppState;
  enqueueTestPrint: EnqueueTestPrint;
  onState?: (s: AppState) => void;
}

/** The panel as the device menu mounts it: in the copy of the state's language, keeping what a save hands back. */
function Harness({ native, initial, enqueueTestPrint, onState }: HarnessProps) {
  const [state, setState] = useState(initial);
  const replace = (next: AppState) => {
    onState?.(next);
    setState(next);
  };
  return (
    <CopyProvider language={state.settings.language}>
      <SettingsPanel ipc={native.ipc} state={state} onStateChange={replace} enqueueTestPrint={enqueueTestPrint} />
    </CopyProvider>
  );
}

function show(native: FakeNative, state: AppState, onState?: (s: AppState) => void) {
  const enqueueTestPrint = vi.fn<EnqueueTestPrint>(() => Promise.resolve({} as never));
  render(<Harness native={native} initial={state} enqueueTestPrint={enqueueTestPrint} onState={onState} />);
  return { enqueueTestPrint };
}

const withSettings = (settings: Partial<DeviceSettings>, extra: Partial<AppState> = {}) =>
  activatedState({ settings: { ...appState().settings, ...settings }, ...extra });

const printerSelect = () => screen.getByLabelText(COPY.ar.printer) as HTMLSelectElement;
const options = () => Array.from(printerSelect().options).map((option) => option.textContent);

beforeEach(silenceConsole);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the printer list', () => {
  it('is disabled and loading until printers_list answers, then lists each printer with its status', async () => {
    const answer = deferred<PrinterInfo[]>();
    const native = new FakeNative({ printers_list: () => answer.promise });
    show(native, withSettings({ printer: 'Kitchen' }));
    expect(printerSelect().disabled).toBe(true);
    expect(options()).toEqual([COPY.ar.printersLoading]);
    await act(async () => answer.resolve(PRINTERS));
    expect(printerSelect().disabled).toBe(false);
    expect(options()).toEqual([COPY.ar.noPrinter, `Kitchen — ${COPY.ar.printerReady}`, `Bar — ${COPY.ar.printerOffline}`]);
    expect(printerSelect().value).toBe('Kitchen');
  });

  it('keeps a saved printer that is no longer installed as its own option, marked', async () => {
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: echo });
    show(native, withSettings({ printer: 'Old USB' }));
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    expect(printerSelect().value).toBe('Old USB');
    expect(options()).toEqual([
      COPY.ar.noPrinter,
      `Old USB — ${COPY.ar.printerNotInstalled}`,
      `Kitchen — ${COPY.ar.printerReady}`,
      `Bar — ${COPY.ar.printerOffline}`,
    ]);
    fireEvent.change(printerSelect(), { target: { value: '' } });
    fireEvent.click(screen.getByText(COPY.ar.save));
    await screen.findByText(COPY.ar.saved);
    expect(native.called('settings_set')[0]).toEqual({ settings: withSettings({ printer: null }).settings });
  });

  it('shows a failed listing as an error and keeps the select disabled; the rest still saves', async () => {
    const native = new FakeNative({
      printers_list: () => {
        throw { code: 'PRINTING_UNSUPPORTED', message: 'x' };
      },
      settings_set: echo,
    });
    show(native, withSettings({}));
    expect(await screen.findByText(COPY.ar.genericError)).toBeTruthy();
    expect(printerSelect().disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(COPY.ar.kiosk));
    fireEvent.click(screen.getByText(COPY.ar.save));
    expect(await screen.findByText(COPY.ar.saved)).toBeTruthy();
  });
});

describe('saving', () => {
  it('changes nothing natively before a save, then saves the edited copy and replaces the state', async () => {
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: (args) => ({ ...echo(args), kiosk: true }) });
    const onState = vi.fn();
    show(native, withSettings({ printer: 'Kitchen' }), onState);
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByLabelText(COPY.ar.paper58));
    fireEvent.click(screen.getByLabelText(COPY.ar.drawerPulse));
    expect(native.called('settings_set')).toHaveLength(0);
    fireEvent.submit(screen.getByText(COPY.ar.save).closest('form')!);
    await screen.findByText(COPY.ar.saved);
    expect(native.called('settings_set')[0]).toEqual({
      settings: { ...withSettings({ printer: 'Kitchen' }).settings, paper: '58', drawer_pulse: true },
    });
    expect(onState.mock.calls[0]![0].settings.kiosk).toBe(true);
    expect((screen.getByLabelText(COPY.ar.kiosk) as HTMLInputElement).checked).toBe(true);
  });

  it('switches every text to English at once, keeps the language labels and fetches printers again', async () => {
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: echo });
    show(native, withSettings({}));
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByLabelText('English'));
    fireEvent.click(screen.getByText(COPY.ar.save));
    expect(await screen.findByText(COPY.en.saved)).toBeTruthy();
    expect(screen.getByText(COPY.en.save)).toBeTruthy();
    expect(screen.getByLabelText('العربي').closest('label')?.getAttribute('lang')).toBe('ar-EG');
    // The second read comes from an effect of the language change, after the saved notice shows.
    await waitFor(() => expect(native.called('printers_list')).toHaveLength(2));
  });

  it('keeps the state and the edits after a refused save, with the generic sentence', async () => {
    const native = new FakeNative({
      printers_list: () => PRINTERS,
      settings_set: () => {
        throw { code: 'PRINTER_NOT_FOUND', message: 'the chosen printer is not installed' };
      },
    });
    const onState = vi.fn();
    show(native, withSettings({ printer: 'Kitchen' }), onState);
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByLabelText(COPY.ar.autostart));
    fireEvent.click(screen.getByText(COPY.ar.save));
    expect(await screen.findByText(COPY.ar.genericError)).toBeTruthy();
    expect(onState).not.toHaveBeenCalled();
    expect((screen.getByLabelText(COPY.ar.autostart) as HTMLInputElement).checked).toBe(true);
  });

  it('shows both buttons busy while a save runs', async () => {
    const answer = deferred<DeviceSettings>();
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: () => answer.promise });
    show(native, withSettings({ printer: 'Kitchen' }));
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByText(COPY.ar.save));
    const buttons = within(document.querySelector('.native-actions') as HTMLElement).getAllByRole('button');
    expect(buttons.map((b) => [b.getAttribute('aria-busy'), (b as HTMLButtonElement).disabled])).toEqual([
      ['true', true],
      ['true', true],
    ]);
    await act(async () => answer.resolve(withSettings({ printer: 'Kitchen' }).settings));
  });
});

describe('the test print', () => {
  it.each([
    ['no printer chosen', withSettings({ printer: null })],
    ['printing unsupported', withSettings({ printer: 'Kitchen' }, { printing_supported: false })],
  ])('is disabled with %s', async (_name, state) => {
    const native = new FakeNative({ printers_list: () => PRINTERS });
    show(native, state);
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    expect((screen.getByText(COPY.ar.testPrint) as HTMLButtonElement).disabled).toBe(true);
  });

  it('saves first, then queues the test for this device', async () => {
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: echo });
    const { enqueueTestPrint } = show(native, withSettings({ printer: 'Kitchen' }));
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByText(COPY.ar.testPrint));
    expect(await screen.findByText(COPY.ar.testPrintQueued)).toBeTruthy();
    expect(native.called('settings_set')).toHaveLength(1);
    expect(enqueueTestPrint).toHaveBeenCalledWith(expect.anything(), activatedState().activation!.device_id, expect.stringMatching(/^[0-9a-f-]{36}$/));
  });

  it('reports a failed test print after the settings were saved', async () => {
    const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: echo });
    const onState = vi.fn();
    const enqueueTestPrint = vi.fn<EnqueueTestPrint>(() => Promise.reject({ code: 'BUSY', message: 'x' }));
    render(<Harness native={native} initial={withSettings({ printer: 'Kitchen' })} enqueueTestPrint={enqueueTestPrint} onState={onState} />);
    await screen.findByText(`Kitchen — ${COPY.ar.printerReady}`);
    fireEvent.click(screen.getByText(COPY.ar.testPrint));
    expect(await screen.findByText(COPY.ar.genericError)).toBeTruthy();
    expect(onState).toHaveBeenCalledTimes(1);
  });
});

it('on Android drops the two switches and blocks saving while the typed address is invalid', async () => {
  const native = new FakeNative({ printers_list: () => PRINTERS, settings_set: echo });
  show(native, withSettings({ printer: 'tcp://192.168.1.50:9105' }, { os: 'android' }));
  await screen.findByText(`Kitchen`);
  expect(screen.queryByLabelText(COPY.ar.autostart)).toBeNull();
  expect(screen.queryByLabelText(COPY.ar.kiosk)).toBeNull();
  const address = screen.getByLabelText(COPY.ar.printerNetworkIp) as HTMLInputElement;
  expect([address.value, (screen.getByLabelText(COPY.ar.printerNetworkPort) as HTMLInputElement).value]).toEqual(['192.168.1.50', '9105']);
  fireEvent.change(address, { target: { value: '8.8.8.8' } });
  expect(screen.getByRole('alert').textContent).toBe(COPY.ar.printerNetworkInvalid);
  const save = screen.getByText(COPY.ar.save) as HTMLButtonElement;
  expect(save.disabled).toBe(true);
  fireEvent.submit(save.closest('form')!);
  expect(native.called('settings_set')).toHaveLength(0);
});
