import { useEffect, useRef, useState } from 'react';
import { fill } from '../../copy/copy';
import { useCopy } from '../../copy/CopyProvider';
import { errorText } from '../../copy/error-text';
import { ExportedNotice } from '../../screens/ExportedNotice';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';
import { StatusPill, type StatusTone } from '@morvat/web/components/StatusPill';
import { useShell } from '../shell-context';
import { gigabytes, syncHealth, type SyncHealth } from './diagnostics-view';

interface Row {
  label: string;
  tone: StatusTone;
  value: string;
}

/**
 * "Device status" in the device menu: six health checks of this device and the export of the device
 * report. Every visit checks afresh: the outbox and the printer list are read when the panel mounts,
 * and again when the activation, the chosen printer or the language changes; answers of an earlier
 * reading, or after the panel has gone, are dropped. The export has no busy state: each press starts
 * one.
 */
export function DiagnosticsPanel() {
  const { t } = useCopy();
  const { runtime, state } = useShell();
  const { ipc, platform } = runtime;
  const [sync, setSync] = useState<SyncHealth | null>(null);
  const [printerOk, setPrinterOk] = useState<boolean | null>(null);
  const [path, setPath] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  const { activation } = state;
  const printer = state.settings.printer;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    ipc.invoke('store_outbox_list', activation ? { branch_id: activation.branch_id } : {}).then(
      (items) => {
        if (current) setSync(syncHealth(items));
      },
      (failure: unknown) => {
        if (current) setError(errorText(failure, t));
      },
    );
    ipc.invoke('printers_list', {}).then(
      (printers) => {
        if (!current) return;
        const chosen = printer === null ? undefined : printers.find((p) => p.name === printer);
        setPrinterOk(chosen !== undefined && chosen.status !== 'offline' && chosen.status !== 'error');
      },
      () => {
        if (current) setPrinterOk(false);
      },
    );
    return () => {
      current = false;
    };
  }, [ipc, activation, printer, t]);

  async function exportReport() {
    setError(null);
    try {
      const answer = await ipc.invoke('diagnostics_export', {});
      if (mounted.current) setPath(answer.path);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure, t));
    }
  }

  const databaseOk = state.database.status === 'ok';
  const clockOk = platform.clockTrusted();
  const rows: Row[] = [
    { label: t.healthDatabase, tone: databaseOk ? 'good' : 'bad', value: databaseOk ? t.dbOk : t.dbUnavailable },
    sync === null
      ? { label: t.healthSync, tone: 'neutral', value: t.unknown }
      : sync.review > 0
        ? { label: t.healthSync, tone: 'bad', value: fill(t.syncReview, { count: sync.review }) }
        : sync.pending > 0
          ? { label: t.healthSync, tone: 'warn', value: fill(t.syncPending, { count: sync.pending }) }
          : { label: t.healthSync, tone: 'good', value: t.syncDone },
    {
      label: t.healthPrinter,
      tone: printerOk === null ? 'neutral' : printerOk ? 'good' : 'warn',
      value: printer ?? t.noPrinter,
    },
    { label: t.healthClock, tone: clockOk ? 'good' : 'bad', value: clockOk ? t.clockOk : t.clockBad },
    {
      label: t.healthDisk,
      tone: 'neutral',
      value: state.free_disk_bytes === null ? t.unknown : fill(t.diskFree, { size: gigabytes(state.free_disk_bytes) }),
    },
    { label: t.healthVersion, tone: 'neutral', value: state.version },
  ];

  return (
    <div className="stack">
      <ul className="native-checks">
        {rows.map((row) => (
          <li key={row.label}>
            <span>{row.label}</span>
            <StatusPill tone={row.tone}>
              <bdi>{row.value}</bdi>
            </StatusPill>
          </li>
        ))}
      </ul>
      {path !== null && <ExportedNotice path={path} />}
      {error !== null && <Notice tone="error">{error}</Notice>}
      <Button onClick={() => void exportReport()}>{t.exportReport}</Button>
    </div>
  );
}
