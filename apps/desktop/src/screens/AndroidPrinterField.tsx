import { useEffect, useState } from 'react';
import { useCopy } from '../copy/CopyProvider';
import type { PrinterInfo } from '../platform/ipc-contract';
import { NETWORK, choiceOf, isUnderTest, networkPrinterName } from './android-printer-view';

export interface AndroidPrinterFieldProps {
  id: string;
  printer: string | null;
  printers: PrinterInfo[] | null;
  onChange: (printer: string | null) => void;
  onValidity?: ((valid: boolean) => void) | undefined;
}

/** A network printer typed by its address, or a paired or attached device from the list. */
export function AndroidPrinterField({ id, printer, printers, onChange, onValidity }: AndroidPrinterFieldProps) {
  const { t } = useCopy();
  // Taken from the setting once; not re-read when the host replaces its copy after a save.
  const [initial] = useState(() => choiceOf(printer));
  const [network, setNetwork] = useState(initial.kind === 'network');
  const [ip, setIp] = useState(initial.kind === 'network' ? initial.ip : '');
  const [port, setPort] = useState(initial.kind === 'network' ? initial.port : '9100');
  const candidate = networkPrinterName(ip, port);
  const valid = !network || candidate !== null;

  useEffect(() => onValidity?.(valid), [valid, onValidity]);

  const invalidShown = network && ip !== '' && candidate === null;
  const selectId = `${id}-printer`;
  const helpId = `${id}-ip-help`;

  function choose(value: string) {
    if (value === NETWORK) {
      setNetwork(true);
      onChange(candidate);
    } else {
      setNetwork(false);
      onChange(value === '' ? null : value);
    }
  }

  return (
    <>
      <div className="field">
        <label htmlFor={selectId}>{t.printer}</label>
        <select
          id={selectId}
          value={network ? NETWORK : (printer ?? '')}
          disabled={printers === null}
          onChange={(event) => choose(event.target.value)}
        >
          <option value="">{printers === null ? t.printersLoading : t.noPrinter}</option>
          <option value={NETWORK}>{t.printerNetwork}</option>
          {printers?.map((item) => (
            <option key={item.name} value={item.name}>
              {(item.label || item.name) + (isUnderTest(item.name) ? ` — ${t.printerUnderTest}` : '')}
            </option>
          ))}
        </select>
      </div>
      {network ? (
        <div className="native-printer-address">
          <div className="field">
            <label htmlFor={`${id}-ip`}>{t.printerNetworkIp}</label>
            <input
              id={`${id}-ip`}
              dir="ltr"
              inputMode="decimal"
              autoComplete="off"
              placeholder="192.168.1.50"
              value={ip}
              aria-invalid={invalidShown || undefined}
              aria-describedby={invalidShown ? helpId : undefined}
              onChange={(event) => {
                setIp(event.target.value);
                onChange(networkPrinterName(event.target.value, port));
              }}
            />
          </div>
          <div className="field">
            <label htmlFor={`${id}-port`}>{t.printerNetworkPort}</label>
            <input
              id={`${id}-port`}
              dir="ltr"
              inputMode="numeric"
              autoComplete="off"
              value={port}
              aria-invalid={invalidShown || undefined}
              onChange={(event) => {
                setPort(event.target.value);
                onChange(networkPrinterName(ip, event.target.value));
              }}
            />
          </div>
          {invalidShown && (
            <p id={helpId} className="native-note" role="alert">
              {t.printerNetworkInvalid}
            </p>
          )}
        </div>
      ) : (
        <>
          {printer && isUnderTest(printer) && <p className="native-note">{t.printerUnderTestNote}</p>}
          <p className="native-note">{t.printerBluetoothHint}</p>
        </>
      )}
    </>
  );
}
