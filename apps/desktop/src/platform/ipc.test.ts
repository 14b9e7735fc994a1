import { describe, expect, it, vi } from 'vitest';
import { FakeNative, appState } from '../testing/fake-ipc';
import { IpcFailure, toIpcFailure } from './ipc';
import type { PrintJob } from './ipc-contract';

const job: PrintJob = {
  id: 'job-1',
  kind: 'manual',
  settlement_id: null,
  receipt_id: 'r-1',
  copies: 1,
  paper: '80',
  printer: 'Kitchen',
  status: 'queued',
  error_code: null,
  created_at: 1,
  updated_at: 2,
};

describe('toIpcFailure', () => {
  const existing = new IpcFailure('BUSY', 'busy now');
  it.each([
    ['a native error object', { code: 'NOT_FOUND', message: 'print job x' }, 'NOT_FOUND', 'print job x'],
    ['a code without a message', { code: 'BUSY' }, 'BUSY', 'BUSY'],
    ['extra members', { code: 'IO_ERROR', message: 'disk', extra: 1 }, 'IO_ERROR', 'disk'],
    ['an empty code', { code: '', message: 'x' }, 'INTERNAL', '[object Object]'],
    ['a message that is not a text', { code: 'BUSY', message: 5 }, 'INTERNAL', '[object Object]'],
    ["the bridge's plain text", 'Command app_statex not found', 'INTERNAL', 'Command app_statex not found'],
    ['an error object', new TypeError('channel closed'), 'INTERNAL', 'channel closed'],
    ['null', null, 'INTERNAL', 'null'],
  ])('%s', (_name, value, code, message) => {
    const failure = toIpcFailure(value);
    expect(failure).toBeInstanceOf(IpcFailure);
    expect(failure.name).toBe('IpcFailure');
    expect([failure.code, failure.message]).toEqual([code, message]);
  });

  it('returns an IpcFailure unchanged', () => {
    expect(toIpcFailure(existing)).toBe(existing);
  });
});

describe('invoke', () => {
  it('rejects with the converted failure', async () => {
    const native = new FakeNative({
      settings_set: () => {
        throw { code: 'PRINTER_NOT_FOUND', message: 'the chosen printer is not installed' };
      },
    });
    await expect(native.ipc.invoke('settings_set', { settings: appState().settings })).rejects.toMatchObject({
      name: 'IpcFailure',
      code: 'PRINTER_NOT_FOUND',
      message: 'the chosen printer is not installed',
    });
    await expect(native.ipc.invoke('app_exit', {})).rejects.toMatchObject({
      code: 'INTERNAL',
      message: 'Command app_exit not found',
    });
  });

  it('checks decision results and keeps only the named members', async () => {
    const native = new FakeNative({ app_state: () => ({ ...appState(), surprise: true }) });
    const state = await native.ipc.invoke('app_state', {});
    expect(state).toEqual(appState());
    expect(state).not.toHaveProperty('surprise');
  });

  it('passes unchecked results through unchanged', async () => {
    const answer = [{ name: 'Kitchen', is_default: true, status: 'ready', vendor_extra: 'kept' }];
    const native = new FakeNative({ printers_list: () => answer });
    expect(await native.ipc.invoke('printers_list', {})).toBe(answer);
  });

  it.each([
    ['app_state with an unknown os', 'app_state', { ...appState(), os: 'beos' }],
    ['activation_clear without settings', 'activation_clear', { ...appState(), settings: undefined }],
    ['activation with an empty device id', 'activation_set', { ...appState(), activation: { branch_id: 'b', branch_code: 'c', device_id: '', device_kind: 'primary', label: '' } }],
    ['a problem status without detail', 'app_state', { ...appState(), database: { status: 'corrupt' } }],
    ['print_job_cancel answering null', 'print_job_cancel', null],
    ['print_enqueue_test with a fractional copy count', 'print_enqueue_test', { ...job, copies: 1.5 }],
  ] as const)('refuses %s with INVALID_IPC_RESULT', async (_name, command, answer) => {
    const native = new FakeNative({ [command]: () => answer });
    const failure = await native.ipc.invoke(command as 'app_state', {} as never).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(IpcFailure);
    expect((failure as IpcFailure).code).toBe('INVALID_IPC_RESULT');
    expect((failure as IpcFailure).message.startsWith(`${command}: `)).toBe(true);
  });

  it('accepts print_job_get answering null', async () => {
    const native = new FakeNative({ print_job_get: () => null });
    expect(await native.ipc.invoke('print_job_get', { job_id: 'x' })).toBeNull();
  });
});

describe('listen', () => {
  it('hands checked events on and drops malformed ones with a console error', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const native = new FakeNative();
    const seen: PrintJob[] = [];
    const stop = await native.ipc.listen('print-job-updated', (payload) => seen.push(payload));
    native.emit('print-job-updated', { ...job, extra: 'dropped' } as PrintJob);
    native.emit('print-job-updated', { ...job, status: 'exploded' } as unknown as PrintJob);
    expect(seen).toEqual([job]);
    expect(error).toHaveBeenCalledWith('[ipc] dropped malformed print-job-updated', expect.any(String));
    stop();
    native.emit('print-job-updated', job);
    expect(seen).toHaveLength(1);
  });

  it('hands unchecked events on as they are', async () => {
    const native = new FakeNative();
    const handler = vi.fn();
    await native.ipc.listen('close-blocked', handler);
    native.emit('close-blocked', null);
    expect(handler).toHaveBeenCalledWith(null);
  });
});
