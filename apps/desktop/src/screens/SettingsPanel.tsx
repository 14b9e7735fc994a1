import { useState, type FormEvent } from 'react';
import { useCopy } from '../copy/CopyProvider';
import { LANGUAGE_NAMES } from '../copy/LanguageToggle';
import { languageTag, type Copy } from '../copy/copy';
import type { Ipc } from '../platform/ipc';
import type { AppState, DeviceSettings, Language } from '../platform/ipc-contract';
import { errorText } from '../copy/error-text';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { NativeToggle } from './NativeToggle';
import { PrinterFields, type EnqueueTestPrint } from './PrinterFields';
import { usePrinterList } from './use-printer-list';

export const LANGUAGES: { value: Language; label: string }[] = [
  { value: 'ar', label: LANGUAGE_NAMES.ar },
  { value: 'en', label: LANGUAGE_NAMES.en },
];

export interface SettingsPanelProps {
  ipc: Ipc;
  /** The application state the form starts from; a save hands the new state to onStateChange. */
  state: AppState;
  onStateChange: (state: AppState) => void;
  enqueueTestPrint: EnqueueTestPrint;
}

/** The device settings form of the device menu: edits a local copy, saves it, may queue a test print. */
export function SettingsPanel({ ipc, state, onStateChange, enqueueTestPrint }: SettingsPanelProps) {
  const { t, language } = useCopy();
  const [settings, setSettings] = useState<DeviceSettings>(state.settings);
  // Kept as a lookup, so a notice follows a language switch made by the same save.
  const [notice, setNotice] = useState<{ tone: 'success' | 'error'; text: (t: Copy) => string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [printerValid, setPrinterValid] = useState(true);

  // Again whenever the interface language changes; answers after the panel has gone are ignored.
  const printers = usePrinterList(ipc, (failure) => setNotice({ tone: 'error', text: (copy) => errorText(failure, copy) }), language);

  async function save(test: boolean) {
    if (!printerValid) return;
    setBusy(true);
    setNotice(null);
    try {
      const saved = await ipc.invoke('settings_set', { settings });
      setSettings(saved);
      onStateChange({ ...state, settings: saved });
      if (test && state.activation) {
        await enqueueTestPrint(ipc, state.activation.device_id, crypto.randomUUID());
      }
      setNotice({ tone: 'success', text: (copy) => (test ? copy.testPrintQueued : copy.saved) });
    } catch (failure) {
      setNotice({ tone: 'error', text: (copy) => errorText(failure, copy) });
    } finally {
      setBusy(false);
    }
  }

  function onSubmit(event: FormEvent) {
    event.preventDefault();
    void save(false);
  }

  const testDisabled = !settings.printer || !state.printing_supported || !printerValid;
  return (
    <form className="stack" noValidate onSubmit={onSubmit}>
      <PrinterFields
        os={state.os}
        settings={settings}
        printers={printers}
        onChange={setSettings}
        onValidity={setPrinterValid}
      />
      <p className="native-note">{t.autoPrintNote}</p>
      {state.os !== 'android' && (
        <>
          <NativeToggle
            label={t.autostart}
            checked={settings.autostart}
            onChange={(autostart) => setSettings({ ...settings, autostart })}
          />
          <NativeToggle label={t.kiosk} checked={settings.kiosk} onChange={(kiosk) => setSettings({ ...settings, kiosk })} />
        </>
      )}
      <fieldset className="native-choice">
        <legend>{t.language}</legend>
        {LANGUAGES.map((choice) => (
          <label key={choice.value} lang={languageTag(choice.value)}>
            <input
              type="radio"
              name="native-language"
              value={choice.value}
              checked={settings.language === choice.value}
              onChange={() => setSettings({ ...settings, language: choice.value })}
            />
            {choice.label}
          </label>
        ))}
      </fieldset>
      {notice && <Notice tone={notice.tone}>{notice.text(t)}</Notice>}
      <div className="native-actions">
        <Button type="submit" variant="primary" busy={busy} disabled={!printerValid}>
          {t.save}
        </Button>
        <Button busy={busy} disabled={testDisabled} onClick={() => void save(true)}>
          {t.testPrint}
        </Button>
      </div>
    </form>
  );
}
