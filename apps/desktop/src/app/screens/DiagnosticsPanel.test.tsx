import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OutboxItem } from '@morvat/offline/offline-store';
import { COPY, fill, type Language } from '../../copy/copy';
import { CopyProvider } from '../../copy/CopyProvider';
import type { AppState, PrinterInfo } from '../../platform/ipc-contract';
import { FakeNative, activatedState, deferred, silenceConsole } from '../../testing/fake-ipc';
import { fakeRuntime, fakeServices } from '../../testing/fake-services';
import type { DesktopRuntime } from '../runtime';
import { ShellContext } from '../shell-context';
import { DiagnosticsPanel } from './DiagnosticsPanel';

const t = COPY.ar;
const item = (status: OutboxItem['status'], resolution: OutboxItem['resolution'] = null) => ({ status, resolution }) as OutboxItem;
const printer = (name: string, status: PrinterInfo['status']): PrinterInfo => ({ name, is_default: false, status, label: null });

function Panel({ runtime, state, language }: { runtime: DesktopRuntime; state: AppState; language: Language }) {
  return (
    <CopyProvider language={language}>
      <ShellContext.Provider
        value={{ runtime, state, setState: vi.fn(), menuOpen: true, setMenuOpen: vi.fn(), updates: {} as never, openUpdates: vi.fn(), menuStart: 'home' }}
      >
        <DiagnosticsPanel />
      </ShellContext.Provider>
    </CopyProvider>
  );
}

function show(native: FakeNative, state: AppState, { clockTrusted = true, language = 'ar' as Language } = {}) {
  const setup = fakeServices();
  setup.platform.trusted = clockTrusted;
  const runtime = fakeRuntime(native.ipc, setup.services);
  const view = render(<Panel runtime={runtime} state={state} language={language} />);
  return { rerender: (next: AppState) => view.rerender(<Panel runtime={runtime} state={next} language={language} />), view };
}

/** Each row as [label, tone, value]. */
const rows = () =>
  screen.getAllByRole('listitem').map((li) => {
    const pill = li.querySelector('.status-pill')!;
    const tone = Array.from(pill.classList).find((c) => c.startsWith('is-'))?.slice(3) ?? 'neutral';
    return [li.firstElementChild!.textContent, tone, pill.textContent];
  });
const row = (label: string) => rows().find(([l]) => l === label)!;
const settled = () => act(async () => undefined);

beforeEach(silenceConsole);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the checks', () => {
  it('show four complete rows at once, then sync and printer with their tones when the answers arrive', async () => {
    const outbox = deferred<OutboxItem[]>();
    const printers = deferred<PrinterInfo[]>();
    const native = new FakeNative({ store_outbox_list: () => outbox.promise, printers_list: () => printers.promise });
    show(native, activatedState({ settings: { ...activatedState().settings, printer: 'Counter' } }));
    expect(rows()).toEqual([
      [t.healthDatabase, 'good', t.dbOk],
      [t.healthSync, 'neutral', t.unknown],
      [t.healthPrinter, 'neutral', 'Counter'],
      [t.healthClock, 'good', t.clockOk],
      [t.healthDisk, 'neutral', fill(t.diskFree, { size: '1.0' })],
      [t.healthVersion, 'neutral', '0.3.2'],
    ]);
    expect(native.called('store_outbox_list')).toEqual([{ branch_id: 'b-1' }]);
    await act(async () => outbox.resolve([item('pending'), item('pending'), item('rejected')]));
    await act(async () => printers.resolve([printer('Counter', 'unknown')]));
    expect(row(t.healthSync)).toEqual([t.healthSync, 'bad', fill(t.syncReview, { count: 1 })]);
    expect(row(t.healthPrinter)).toEqual([t.healthPrinter, 'good', 'Counter']);
    expect(screen.getByRole('list').className).toBe('native-checks');
  });

  it.each([
    ['nothing waiting', [item('accepted'), item('rejected', 'kept')], 'good', t.syncDone],
    ['items waiting', [item('syncing'), item('unknown')], 'warn', fill(t.syncPending, { count: 2 })],
  ])('sync: %s', async (_name, outbox, tone, value) => {
    show(new FakeNative({ store_outbox_list: () => outbox, printers_list: () => [] }), activatedState());
    await settled();
    expect(row(t.healthSync)).toEqual([t.healthSync, tone, value]);
  });

  it.each([
    ['no printer chosen', null, () => [printer('Counter', 'ready')], 'warn', t.noPrinter],
    ['the chosen printer is not installed', 'Old USB', () => [printer('Counter', 'ready')], 'warn', 'Old USB'],
    ['names differing only in case', 'counter', () => [printer('Counter', 'ready')], 'warn', 'counter'],
    ['offline', 'Counter', () => [printer('Counter', 'offline')], 'warn', 'Counter'],
    ['in error', 'Counter', () => [printer('Counter', 'error')], 'warn', 'Counter'],
    ['ready', 'Counter', () => [printer('Other', 'error'), printer('Counter', 'ready')], 'good', 'Counter'],
    ['the list fails', 'Counter', () => Promise.reject({ code: 'PRINT_FAILED', message: 'x' }), 'warn', 'Counter'],
  ])('printer: %s', async (_name, chosen, list, tone, value) => {
    show(new FakeNative({ store_outbox_list: () => [], printers_list: list }), activatedState({ settings: { ...activatedState().settings, printer: chosen } }));
    await settled();
    expect(row(t.healthPrinter)).toEqual([t.healthPrinter, tone, value]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a damaged store, an untrusted clock and unknown space as such, unactivated with an empty filter', async () => {
    const native = new FakeNative({ store_outbox_list: () => [], printers_list: () => [] });
    show(native, { ...activatedState({ database: { status: 'corrupt', detail: 'x' }, free_disk_bytes: null }), activation: null }, { clockTrusted: false });
    await settled();
    expect(row(t.healthDatabase)).toEqual([t.healthDatabase, 'bad', t.dbUnavailable]);
    expect(row(t.healthClock)).toEqual([t.healthClock, 'bad', t.clockBad]);
    expect(row(t.healthDisk)).toEqual([t.healthDisk, 'neutral', t.unknown]);
    expect(native.called('store_outbox_list')).toEqual([{}]);
  });

  it('keeps sync unknown and shows the generic sentence when the outbox cannot be read', async () => {
    show(new FakeNative({ store_outbox_list: () => Promise.reject({ code: 'STORE_CORRUPT', message: 'x' }), printers_list: () => [] }), activatedState());
    await settled();
    expect(row(t.healthSync)).toEqual([t.healthSync, 'neutral', t.unknown]);
    expect(screen.getByRole('alert').textContent).toBe(t.genericError);
  });

  it('ignores the answers of an earlier reading', async () => {
    const first = deferred<PrinterInfo[]>();
    let calls = 0;
    const native = new FakeNative({
      store_outbox_list: () => [],
      printers_list: () => (++calls === 1 ? first.promise : [printer('Bar', 'ready')]),
    });
    const state = activatedState({ settings: { ...activatedState().settings, printer: 'Counter' } });
    const { rerender } = show(native, state);
    rerender({ ...state, settings: { ...state.settings, printer: 'Bar' } });
    await settled();
    expect(row(t.healthPrinter)).toEqual([t.healthPrinter, 'good', 'Bar']);
    await act(async () => first.resolve([]));
    expect(row(t.healthPrinter)).toEqual([t.healthPrinter, 'good', 'Bar']);
  });
});

describe('the export', () => {
  it('shows where the report went, keeps it after a later failure, and has no busy state', async () => {
    const answers = [deferred<{ path: string }>(), deferred<{ path: string }>()];
    let n = 0;
    const native = new FakeNative({ store_outbox_list: () => [], printers_list: () => [], diagnostics_export: () => answers[n++]!.promise });
    show(native, activatedState(), { language: 'en' });
    const button = screen.getByRole('button', { name: COPY.en.exportReport });
    fireEvent.click(button);
    expect(button.hasAttribute('disabled')).toBe(false);
    fireEvent.click(button);
    expect(native.called('diagnostics_export')).toEqual([{}, {}]);

    await act(async () => answers[0]!.resolve({ path: '/data/diagnostics/morvat-diagnostics-1.json' }));
    const notice = screen.getByRole('status');
    expect(notice.textContent).toBe(`${COPY.en.exportedTo} /data/diagnostics/morvat-diagnostics-1.json`);
    expect(notice.querySelector('bdi')?.getAttribute('dir')).toBe('ltr');

    await act(async () => answers[1]!.reject({ code: 'IO_ERROR', message: 'x' }));
    expect(screen.getByRole('alert').textContent).toBe(COPY.en.genericError);
    expect(screen.getByRole('status').textContent).toContain('morvat-diagnostics-1.json');
  });

  it('changes nothing when the answer comes after the panel has gone', async () => {
    const answer = deferred<{ path: string }>();
    const native = new FakeNative({ store_outbox_list: () => [], printers_list: () => [], diagnostics_export: () => answer.promise });
    const { view } = show(native, activatedState());
    fireEvent.click(screen.getByRole('button', { name: t.exportReport }));
    view.unmount();
    await act(async () => answer.resolve({ path: '/late.json' }));
    expect(console.error).not.toHaveBeenCalled();
  });
});
