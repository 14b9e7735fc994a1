// The POS page's state over the device's print preference: read once per workspace, saved at
// every change. The top bar's toggle and the receipt bar's copies button drive it.

import { useCallback, useRef, useState } from 'react';
import { autoPrintNotice, clampCopies, loadPrintPrefs, savePrintPrefs, type PrintPrefs } from '../print.ts';

export interface PrintPrefsPatch {
  autoPrint?: boolean;
  copies?: number;
}

export interface PrintPrefsState {
  prefs: PrintPrefs;
  update(patch: PrintPrefsPatch): void;
  toggleAutoPrint(notify: (text: string) => void): void;
}

export function usePrintPrefs(deviceId: string | null): PrintPrefsState {
  const [prefs, setPrefs] = useState(() => loadPrintPrefs(deviceId));
  // Quick taps each build on the previous one, not on the last render.
  const current = useRef(prefs);

  const update = useCallback(
    (patch: PrintPrefsPatch) => {
      const before = current.current;
      const next: PrintPrefs = {
        autoPrint: patch.autoPrint ?? before.autoPrint,
        copies: clampCopies(patch.copies ?? before.copies),
      };
      savePrintPrefs(deviceId, next);
      if (next.autoPrint === before.autoPrint && next.copies === before.copies) return;
      current.current = next;
      setPrefs(next);
    },
    [deviceId],
  );

  const toggleAutoPrint = useCallback(
    (notify: (text: string) => void) => {
      const next = !current.current.autoPrint;
      update({ autoPrint: next });
      notify(autoPrintNotice(next));
    },
    [update],
  );

  return { prefs, update, toggleAutoPrint };
}
