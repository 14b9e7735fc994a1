import { ApiError, api } from '@morvat/web/api/client';
import { onNetworkFailure } from '@morvat/web/platform/network-failure';
import { setPlatform, type ReceiptPrintRequest } from '@morvat/web/platform/platform';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PrintJobEvents } from './print-job-events';
import { createDesktopPlatform, type DesktopPlatformDeps } from './desktopPlatform.ts';
import { IpcFailure, type Ipc } from './ipc';
import { SqliteOfflineStore } from './storeAdapter.ts';

type Handler = (command: string, args: Record<string, unknown>) => unknown;

function makeIpc(handler: Handler) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => handler(command, args));
  return { ipc: { invoke } as unknown as Ipc, invoke };
}

function makePlatform(handler: Handler, extra: Partial<DesktopPlatformDeps> = {}) {
  const { ipc, invoke } = makeIpc(handler);
  const recordPrintAttempt = vi.fn();
  const platform = createDesktopPlatform({ ipc, events: new PrintJobEvents(), recordPrintAttempt, menuLabel: 'قائمة الجهاز', ...extra });
  return { platform, invoke, recordPrintAttempt };
}

const ok = (clock_trusted = true) => ({ status: 200, text: '{"ok":true}', clock_trusted });

afterEach(() => {
  setPlatform(null);
  vi.restoreAllMocks();
});

describe('desktop http', () => {
  it('sends api_request without a body member when there is none and takes the clock flag from the answer', async () => {
    const { platform, invoke } = makePlatform(() => ok(false));
    platform.setClockTrusted(true);
    const signal = new AbortController().signal;
    expect(await platform.http({ method: 'GET', path: '/health', signal, ifNoneMatch: '"x"' })).toEqual({
      status: 200,
      text: '{"ok":true}',
    });
    expect(invoke).toHaveBeenCalledWith('api_request', { request: { method: 'GET', path: '/health' } });
    expect(platform.clockTrusted()).toBe(false);
    await platform.http({ method: 'POST', path: '/v1/x', body: '{"a":1}', signal });
    expect(invoke).toHaveBeenLastCalledWith('api_request', { request: { method: 'POST', path: '/v1/x', body: '{"a":1}' } });
  });

  it('rejects an aborted request without invoking the proxy', async () => {
    const { platform, invoke } = makePlatform(() => ok());
    const controller = new AbortController();
    controller.abort();
    await expect(platform.http({ method: 'GET', path: '/health', signal: controller.signal })).rejects.toMatchObject({
      name: 'AbortError',
      message: 'aborted',
    });
    expect(invoke).not.toHaveBeenCalled();
  });

  it('tells the POS about NETWORK only while the request is live, never about a policy refusal', async () => {
    const heard = vi.fn();
    const stop = onNetworkFailure(heard);
    let failure = new IpcFailure('NETWORK', 'connect failed');
    const { platform } = makePlatform(() => {
      throw failure;
    });
    const live = new AbortController();
    await expect(platform.http({ method: 'GET', path: '/health', signal: live.signal })).rejects.toBe(failure);
    expect(heard).toHaveBeenCalledTimes(1);
    failure = new IpcFailure('API_PATH_REJECTED', 'API path rejected: dot segment');
    await expect(platform.http({ method: 'GET', path: '/v1/a/../b', signal: live.signal })).rejects.toBe(failure);
    const aborted = new AbortController();
    failure = new IpcFailure('NETWORK', 'connect failed');
    const pending = platform.http({ method: 'GET', path: '/health', signal: aborted.signal });
    aborted.abort();
    await expect(pending).rejects.toBe(failure);
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
  });

  it('through the API client a proxy refusal is a definite refusal, not a network failure', async () => {
    const { platform } = makePlatform(() => {
      throw new IpcFailure('BODY_TOO_LARGE', 'body of 70000 bytes exceeds the limit of 65536 bytes');
    });
    setPlatform(platform);
    const error = await api('POST', '/v1/x', { big: 'x'.repeat(70_000) }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 0, code: 'REQUEST_REFUSED', details: { code: 'BODY_TOO_LARGE' } });
  });

  it('an answer over the proxy limit leaves the outcome unknown: the request went out and may have been applied', async () => {
    const heard = vi.fn();
    const stop = onNetworkFailure(heard);
    const { platform } = makePlatform(() => {
      throw new IpcFailure('BODY_TOO_LARGE', 'body of 2000000 bytes exceeds the limit of 1048576 bytes');
    });
    setPlatform(platform);
    // Multi-byte text: the proxy counts UTF-8 bytes, so 40000 Arabic letters are over its request limit.
    for (const [body, code] of [
      [{ small: true }, 'NETWORK'],
      [{ text: 'x'.repeat(65_000) }, 'NETWORK'],
      [{ text: 'ب'.repeat(40_000) }, 'REQUEST_REFUSED'],
    ] as const) {
      const error = await api('POST', '/v1/x', body).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(ApiError);
      expect(error).toMatchObject({ status: 0, code });
    }
    // The server was reached: no reachability probe for it.
    expect(heard).not.toHaveBeenCalled();
    stop();
  });
});

describe('desktop platform state', () => {
  it('hands out one store that works over the store commands', async () => {
    const { platform, invoke } = makePlatform(() => null);
    const [a, b] = await Promise.all([platform.openOfflineStore(), platform.openOfflineStore()]);
    expect(a).toBe(b);
    expect(a).toBeInstanceOf(SqliteOfflineStore);
    expect(await a.getMeta('locked:d')).toBeNull();
    expect(invoke).toHaveBeenCalledWith('store_meta_get', { key: 'locked:d' });
  });

  it('keeps the busy flag when app_set_busy fails and only logs it', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { platform, invoke } = makePlatform(() => {
      throw { code: 'INTERNAL', message: 'x' };
    });
    platform.setBusy(true);
    expect(platform.isBusy()).toBe(true);
    expect(invoke).toHaveBeenCalledWith('app_set_busy', { busy: true });
    await vi.waitFor(() => expect(errors).toHaveBeenCalledWith('[shell] app_set_busy failed'));
    expect(platform.isBusy()).toBe(true);
  });

  it('starts with an untrusted clock and follows the setter', () => {
    const { platform } = makePlatform(() => ok());
    expect(platform.clockTrusted()).toBe(false);
    platform.setClockTrusted(true);
    expect(platform.clockTrusted()).toBe(true);
  });

  it('opens the menu only through a set opener', () => {
    const { platform } = makePlatform(() => null);
    expect(platform.shell?.menuLabel).toBe('قائمة الجهاز');
    platform.shell!.openMenu();
    const opener = vi.fn();
    platform.setMenuOpener(opener);
    platform.shell!.openMenu();
    platform.setMenuOpener(null);
    platform.shell!.openMenu();
    expect(opener).toHaveBeenCalledTimes(1);
  });
});

describe('desktop printing', () => {
  const request: ReceiptPrintRequest = {
    receipt: { id: 'r-1' },
    orders: [],
    branchName: 'فرع',
    footer: '',
    copies: 2,
    source: 'reprint',
    deviceId: 'd-1',
  };

  it('leaves automatic prints to the coordinator and reports missing slips with the device', () => {
    const { platform, recordPrintAttempt } = makePlatform(() => null);
    expect(platform.printing).toMatchObject({ ownsAutoPrint: true, ownsPrintLog: true });
    expect(platform.printing.claimAutoPrint('r-1')).toBe(false);
    const coordinator = { saleSettled: vi.fn() };
    platform.printing.saleSettled!({ settlementId: 's-1', orders: [] });
    platform.printing.reportNotPrinted!('r-1');
    expect(recordPrintAttempt).toHaveBeenLastCalledWith('r-1', null, 'failed');
    platform.setActivation({ deviceId: 'd-1', coordinator });
    platform.printing.saleSettled!({ settlementId: 's-1', orders: [] });
    platform.printing.reportNotPrinted!('r-1');
    expect(coordinator.saleSettled).toHaveBeenCalledWith({ settlementId: 's-1', orders: [] });
    expect(recordPrintAttempt).toHaveBeenLastCalledWith('r-1', 'd-1', 'failed');
    platform.setReceiptPrinter('EPSON');
    expect(platform.printing.receiptPrinter!()).toBe('EPSON');
  });

  it('queues a manual job with the new id through the print runner and answers its outcome', async () => {
    const runManualPrint = vi.fn(async (_deps: unknown, enqueue: () => Promise<unknown>, _jobId: string) => {
      await enqueue();
      return { result: 'dispatched' as const, mayHavePrinted: false };
    });
    const toPrintPayload = vi.fn(() => ({ stored: true }));
    const { platform, invoke } = makePlatform(() => ({}), { manualPrinting: { runManualPrint, toPrintPayload }, newId: () => 'job-1' });
    expect(await platform.printing.printReceipt(request)).toBe('dispatched');
    // The runner's own waits unless the platform was given others.
    expect(runManualPrint.mock.calls[0]![0]).not.toHaveProperty('waitMs');
    expect(runManualPrint.mock.calls[0]![2]).toBe('job-1');
    expect(toPrintPayload).toHaveBeenCalledWith(request);
    expect(invoke).toHaveBeenCalledWith('print_enqueue_manual', { job_id: 'job-1', receipt_id: 'r-1', copies: 2, payload: { stored: true } });
  });

  it("remembers per receipt whether its last print's failure may have printed", async () => {
    const answers = [
      { result: 'failed' as const, mayHavePrinted: true },
      { result: 'failed' as const, mayHavePrinted: false },
    ];
    const runManualPrint = vi.fn(async () => answers.shift()!);
    const { platform } = makePlatform(() => ({}), { manualPrinting: { runManualPrint, toPrintPayload: () => ({}) } });
    expect(platform.printing.mayHavePrinted!('r-1')).toBe(false);
    expect(await platform.printing.printReceipt(request)).toBe('failed');
    expect(platform.printing.mayHavePrinted!('r-1')).toBe(true);
    expect(platform.printing.mayHavePrinted!('r-2')).toBe(false);
    expect(await platform.printing.printReceipt(request)).toBe('failed');
    expect(platform.printing.mayHavePrinted!('r-1')).toBe(false);
  });

  it('answers "failed" without queueing anything when no print runner is available', async () => {
    const { platform, invoke } = makePlatform(() => ({}));
    expect(await platform.printing.printReceipt(request)).toBe('failed');
    expect(invoke).not.toHaveBeenCalled();
  });
});
