import { useId } from 'react';
import type { CopyKey } from '../copy/copy';
import { useCopy } from '../copy/CopyProvider';
import type { Ipc } from '../platform/ipc';
import type { DeviceSettings, Os, Paper, PrintJob, PrinterInfo, PrinterStatus } from '../platform/ipc-contract';
import { AndroidPrinterField } from './AndroidPrinterField';
import { NativeToggle } from './NativeToggle';

/** Queues a test print on the printer the device settings name (the printing module's). */
export type EnqueueTestPrint = (ipc: Ipc, deviceId: string | null, jobId: string) => Promise<PrintJob>;

export const STATUS: Record<PrinterStatus, CopyKey> = {
  ready: 'printerReady',
  offline: 'printerOffline',
  error: 'printerError',
  unknown: 'printerUnknown',
};

export interface PrinterFieldsProps {
  /** The application state's os; only "android" selects the typed-address field. */
  os?: Os;
  settings: DeviceSettings;
  /** Null while printers_list has not answered (or failed). */
  printers: PrinterInfo[] | null;
  onChange: (settings: DeviceSettings) => void;
  onValidity?: (valid: boolean) => void;
}

/** The printer, paper and drawer-pulse fields of a settings form. They save nothing themselves. */
export function PrinterFields({ os = 'windows', settings, printers, onChange, onValidity }: PrinterFieldsProps) {
  const { t } = useCopy();
  const id = useId();
  const papers: { value: Paper; key: CopyKey }[] = [
    { value: '80', key: 'paper80' },
    { value: '58', key: 'paper58' },
  ];
  return (
    <>
      {os === 'android' ? (
        <AndroidPrinterField
          id={id}
          printer={settings.printer}
          printers={printers}
          onChange={(printer) => onChange({ ...settings, printer })}
          onValidity={onValidity}
        />
      ) : (
        <WindowsPrinterField id={id} settings={settings} printers={printers} onChange={onChange} />
      )}
      <fieldset className="native-choice">
        <legend>{t.paper}</legend>
        {papers.map(({ value, key }) => (
          <label key={value}>
            <input
              type="radio"
              name={`${id}-paper`}
              value={value}
              checked={settings.paper === value}
              onChange={() => onChange({ ...settings, paper: value })}
            />
            {t[key]}
          </label>
        ))}
      </fieldset>
      <NativeToggle
        label={t.drawerPulse}
        checked={settings.drawer_pulse}
        onChange={(drawer_pulse) => onChange({ ...settings, drawer_pulse })}
      />
    </>
  );
}

export interface WindowsPrinterFieldProps {
  id?: string;
  settings: DeviceSettings;
  printers: PrinterInfo[] | null;
  onChange: (settings: DeviceSettings) => void;
}

/**
 * The installed printers plus "no printer". A saved printer that is no longer installed keeps an
 * option of its own, marked as not installed: without it the select would read "no printer" while
 * the setting still names the printer, and every later save would be refused for it.
 */
export function WindowsPrinterField({ id, settings, printers, onChange }: WindowsPrinterFieldProps) {
  const { t } = useCopy();
  const fallbackId = useId();
  const selectId = `${id ?? fallbackId}-printer`;
  const saved = settings.printer;
  const missing = printers !== null && saved !== null && saved !== '' && !printers.some((p) => p.name === saved);
  return (
    <div className="field">
      <label htmlFor={selectId}>{t.printer}</label>
      <select
        id={selectId}
        value={saved ?? ''}
        disabled={printers === null}
        onChange={(event) => onChange({ ...settings, printer: event.target.value === '' ? null : event.target.value })}
      >
        <option value="">{printers === null ? t.printersLoading : t.noPrinter}</option>
        {missing && <option value={saved}>{`${saved} — ${t.printerNotInstalled}`}</option>}
        {printers?.map((printer) => (
          <option key={printer.name} value={printer.name}>
            {`${printer.name} — ${t[STATUS[printer.status]]}`}
          </option>
        ))}
      </select>
    </div>
  );
}
