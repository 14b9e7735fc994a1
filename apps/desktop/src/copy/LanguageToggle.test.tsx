import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { DeviceSettings } from '../platform/ipc-contract';
import { FakeNative, appState, silenceConsole } from '../testing/fake-ipc';
import { LanguageToggle } from './LanguageToggle';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('saves the other language with the settings unchanged otherwise and hands on the saved state', async () => {
  const native = new FakeNative({ settings_set: (args) => (args as { settings: DeviceSettings }).settings });
  const onChange = vi.fn();
  const state = appState({ settings: { ...appState().settings, printer: 'Kitchen' } });
  render(<LanguageToggle ipc={native.ipc} state={state} onChange={onChange} />);
  const button = screen.getByText('English');
  expect(button.getAttribute('lang')).toBe('en');
  fireEvent.click(button);
  await waitFor(() => expect(onChange).toHaveBeenCalled());
  expect(native.called('settings_set')).toEqual([{ settings: { ...state.settings, language: 'en' } }]);
  expect(onChange.mock.calls[0]![0]).toEqual({ ...state, settings: { ...state.settings, language: 'en' } });
});

it('changes nothing when the save fails', async () => {
  silenceConsole();
  const native = new FakeNative({
    settings_set: () => {
      throw { code: 'IO_ERROR', message: 'x' };
    },
  });
  const onChange = vi.fn();
  render(<LanguageToggle ipc={native.ipc} state={appState({ settings: { ...appState().settings, language: 'en' } })} onChange={onChange} />);
  fireEvent.click(screen.getByText('العربي'));
  // The button comes back with the render after the failure, not with the log line before it.
  await waitFor(() => {
    expect(console.error).toHaveBeenCalledWith('[shell] language not saved');
    expect((screen.getByText('العربي') as HTMLButtonElement).disabled).toBe(false);
  });
  expect(onChange).not.toHaveBeenCalled();
});
