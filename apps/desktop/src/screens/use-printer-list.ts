import { useEffect, useState } from 'react';
import type { PrinterInfo } from '../platform/ipc-contract';
import type { Ipc } from '../platform/ipc';

/**
 * The installed printers, read with printers_list when the screen shows and again whenever `reload`
 * changes; null until it answers. Answers after the screen has gone are dropped.
 */
export function usePrinterList(ipc: Ipc, onFailure: (failure: unknown) => void, reload?: unknown): PrinterInfo[] | null {
  const [printers, setPrinters] = useState<PrinterInfo[] | null>(null);
  useEffect(() => {
    let shown = true;
    ipc.invoke('printers_list', {}).then(
      (list) => {
        if (shown) setPrinters(list);
      },
      (failure: unknown) => {
        if (shown) onFailure(failure);
      },
    );
    return () => {
      shown = false;
    };
    // onFailure is a setter of the caller's: only the bridge and the reload key start a new read.
  }, [ipc, reload]);
  return printers;
}
