import { useState } from 'react';
import { ExportedNotice } from './ExportedNotice';
import { NativeScreen } from './NativeScreen';
import type { CopyKey } from '../copy/copy';
import { useCopy } from '../copy/CopyProvider';
import type { AppState, DatabaseHealth, ProblemStatus } from '../platform/ipc-contract';
import { errorText } from '../copy/error-text';
import type { Ipc } from '../platform/ipc';
import { Button } from '@morvat/web/components/Button';
import { Notice } from '@morvat/web/components/Notice';

const PROBLEMS: Record<ProblemStatus, CopyKey> = {
  corrupt: 'dbCorrupt',
  migration_failed: 'dbMigrationFailed',
  schema_too_new: 'dbSchemaTooNew',
  unavailable: 'dbUnavailable',
  activation_damaged: 'activationDamaged',
};

/** A state whose store can be used: selling may go on. */
export function isUsable(state: AppState): boolean {
  return state.database.status === 'ok' || state.database.status === 'none';
}

export interface RecoveryScreenProps {
  ipc: Ipc;
  database: DatabaseHealth;
}

/**
 * Shown instead of everything else while the device store cannot be used. Its one action exports the
 * diagnostics report; nothing here deletes, repairs or re-registers, and nothing leaves this screen.
 */
export function RecoveryScreen({ ipc, database }: RecoveryScreenProps) {
  const { t } = useCopy();
  const [path, setPath] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const problem = database.status === 'ok' || database.status === 'none' ? null : t[PROBLEMS[database.status]];

  async function exportReport() {
    setBusy(true);
    setError(null);
    try {
      const answer = await ipc.invoke('diagnostics_export', {});
      setPath(answer.path);
    } catch (failure) {
      setError(errorText(failure, t));
    } finally {
      setBusy(false);
    }
  }

  return (
    <NativeScreen title={t.recoveryTitle}>
      <Notice tone="error">{problem ? `${problem} ${t.recoveryBody}` : t.recoveryBody}</Notice>
      {path !== null && <ExportedNotice path={path} />}
      {error !== null && <Notice tone="error">{error}</Notice>}
      <Button variant="primary" busy={busy} onClick={() => void exportReport()}>
        {t.exportReport}
      </Button>
    </NativeScreen>
  );
}
