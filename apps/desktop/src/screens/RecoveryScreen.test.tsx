import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { COPY } from '../copy/copy';
import { CopyProvider } from '../copy/CopyProvider';
import type { DatabaseHealth, Language } from '../platform/ipc-contract';
import { FakeNative, deferred } from '../testing/fake-ipc';
import { RecoveryScreen } from './RecoveryScreen';

afterEach(cleanup);

function show(native: FakeNative, database: DatabaseHealth, language: Language = 'ar') {
  render(
    <CopyProvider language={language}>
      <RecoveryScreen ipc={native.ipc} database={database} />
    </CopyProvider>,
  );
}

it.each([
  ['schema_too_new', 'en', `${COPY.en.dbSchemaTooNew} ${COPY.en.recoveryBody}`],
  ['activation_damaged', 'ar', `${COPY.ar.activationDamaged} ${COPY.ar.recoveryBody}`],
  ['migration_failed', 'ar', `${COPY.ar.dbMigrationFailed} ${COPY.ar.recoveryBody}`],
] as const)('states the %s problem in one alert (%s)', (status, language, text) => {
  show(new FakeNative(), { status, detail: 'kept for the report only' }, language);
  const alerts = screen.getAllByRole('alert');
  expect(alerts.map((alert) => alert.textContent)).toEqual([text]);
  expect(document.body.textContent).not.toContain('kept for the report only');
});

it('replaces the path on each export, keeps it after a failed one and reads it left to right', async () => {
  let count = 0;
  let fail = false;
  const native = new FakeNative({
    diagnostics_export: () => {
      if (fail) throw { code: 'IO_ERROR', message: 'x' };
      count += 1;
      return { path: `/var/report-${count}.json` };
    },
  });
  show(native, { status: 'corrupt', detail: 'x' });
  fireEvent.click(screen.getByText(COPY.ar.exportReport));
  expect(await screen.findByText('/var/report-1.json')).toBeTruthy();
  fireEvent.click(screen.getByText(COPY.ar.exportReport));
  expect(await screen.findByText('/var/report-2.json')).toBeTruthy();
  expect(screen.queryByText('/var/report-1.json')).toBeNull();
  fail = true;
  fireEvent.click(screen.getByText(COPY.ar.exportReport));
  expect(await screen.findByText(COPY.ar.genericError)).toBeTruthy();
  const path = screen.getByText('/var/report-2.json');
  expect([path.tagName, path.getAttribute('dir')]).toEqual(['BDI', 'ltr']);
  expect(document.querySelector('.native-screen')?.getAttribute('dir')).toBe('rtl');
});

it('cannot be pressed again while an export runs', async () => {
  const answer = deferred<{ path: string }>();
  const native = new FakeNative({ diagnostics_export: () => answer.promise });
  show(native, { status: 'unavailable', detail: 'x' });
  const button = screen.getByText(COPY.ar.exportReport) as HTMLButtonElement;
  fireEvent.click(button);
  fireEvent.click(button);
  expect(button.disabled).toBe(true);
  expect(native.called('diagnostics_export')).toHaveLength(1);
  await act(async () => answer.resolve({ path: '/r.json' }));
  expect(button.disabled).toBe(false);
});
