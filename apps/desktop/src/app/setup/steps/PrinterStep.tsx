import { useState } from 'react';
import { useCopy } from '../../../copy/CopyProvider';
import type { DeviceSettings } from '../../../platform/ipc-contract';
import { PrinterFields, type EnqueueTestPrint } from '../../../screens/PrinterFields';
import { usePrinterList } from '../../../screens/use-printer-list';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { useStepRun } from '../use-step-run';
import type { StepProps } from './step-props';

export interface PrinterStepProps extends StepProps {
  enqueueTestPrint: EnqueueTestPrint;
  /** Told of every save, so that the language toggle saves on top of these settings, not older ones. */
  onSaved: (settings: DeviceSettings) => void;
}

/** Optional: selling works without a printer. Shown once the activation exists. */
export function PrinterStep({ deps, wizard, dispatch, enqueueTestPrint, onSaved }: PrinterStepProps) {
  // The language toggle stays live on this step: what is saved carries the language on screen.
  const { t, language } = useCopy();
  const activated = wizard.activated!;
  const { busy, error, setError, run, mounted } = useStepRun();
  const [settings, setSettings] = useState<DeviceSettings>(activated.settings);
  const [valid, setValid] = useState(true);
  const [queued, setQueued] = useState(false);
  // What the device holds now: the activation's settings until a test print or a continue saved others.
  const [stored, setStored] = useState<DeviceSettings>(activated.settings);
  const { ipc } = deps;
  // A failed list shows as the step's error.
  const printers = usePrinterList(ipc, setError);

  async function save(): Promise<DeviceSettings> {
    const saved = await ipc.invoke('settings_set', { settings: { ...settings, language } });
    onSaved(saved);
    if (mounted()) {
      setSettings(saved);
      setStored(saved);
    }
    return saved;
  }

  const testPrint = () =>
    void run(async () => {
      setQueued(false);
      await save();
      await enqueueTestPrint(ipc, activated.activation?.device_id ?? null, crypto.randomUUID());
      if (mounted()) setQueued(true);
    });

  const finish = () =>
    void run(async () => {
      const saved = await save();
      if (mounted()) dispatch({ type: 'printer_done', settings: saved });
    });

  return (
    <div className="stack">
      <p>{t.printerOptional}</p>
      <PrinterFields os={activated.os} settings={settings} printers={printers} onChange={setSettings} onValidity={setValid} />
      {queued && <Notice tone="success">{t.testPrintQueued}</Notice>}
      {error && <Notice tone="error">{error}</Notice>}
      <div className="native-actions">
        <Button busy={busy} disabled={!settings.printer || !valid} onClick={testPrint}>
          {t.testPrint}
        </Button>
        <Button variant="primary" busy={busy} disabled={!valid} onClick={finish}>
          {t.continue}
        </Button>
        <Button
          variant="quiet"
          disabled={busy}
          onClick={() => dispatch({ type: 'printer_done', settings: { ...stored, language } })}
        >
          {t.skip}
        </Button>
      </div>
    </div>
  );
}
