// The desktop implementation of the web POS's platform port: HTTP through the native
// api_request proxy, the offline store behind the store commands, manual receipts as
// durable print jobs (the printing module's, handed in), automatic receipts left to the
// shell's print coordinator, the busy
// flag sent to the native side and the clock flag taken from it. One object per page
// load, installed before the first render; the shell's screens feed it through the setters.

import type { OfflineStore } from '@morvat/offline/offline-store';
import { notifyNetworkFailure } from '@morvat/web/platform/network-failure';
import type {
  Platform,
  PlatformHttpRequest,
  PlatformHttpResponse,
  ReceiptPrintRequest,
  ReceiptPrintResult,
  SettledSale,
} from '@morvat/web/platform/platform';
import type { PrintJobEvents } from './print-job-events';
import { IpcFailure, type Ipc } from './ipc';
import { API_REQUEST_MAX_BODY_BYTES, type IpcResult } from './ipc-contract';
import { SqliteOfflineStore } from './storeAdapter.ts';

export interface PrintCoordinator {
  saleSettled(sale: SettledSale): void;
}

export interface ManualPrintDeps {
  ipc: Ipc;
  events: PrintJobEvents;
  waitMs?: number;
  printingBoundMs?: number;
}

/** A manual print's answer; `mayHavePrinted` marks a "failed" from a job that may have printed all the same. */
export interface ManualPrintAnswer {
  result: ReceiptPrintResult;
  mayHavePrinted: boolean;
}

/** Queues a manual job with enqueue and answers once its fate is known; never rejects. */
export type ManualPrintRunner = (
  deps: ManualPrintDeps,
  enqueue: () => Promise<IpcResult<'print_enqueue_manual'>>,
  jobId: string,
) => Promise<ManualPrintAnswer>;

/** The printing module's manual print and the payload it stores for a request. */
export interface ManualPrinting {
  runManualPrint: ManualPrintRunner;
  toPrintPayload: (request: ReceiptPrintRequest) => Record<string, unknown>;
}

export interface DesktopPlatformDeps {
  ipc: Ipc;
  events: PrintJobEvents;
  recordPrintAttempt: (receiptId: string, deviceId: string | null, outcome: 'failed') => void;
  menuLabel: string;
  newId?: () => string;
  manualPrintWaitMs?: number;
  printingBoundMs?: number;
  /** Without it nothing is queued and every print answers "failed". */
  manualPrinting?: ManualPrinting;
}

export interface DesktopPlatform extends Platform {
  setClockTrusted(trusted: boolean): void;
  setActivation(activation: { deviceId: string; coordinator: PrintCoordinator } | null): void;
  setReceiptPrinter(printer: string | null): void;
  setMenuOpener(opener: (() => void) | null): void;
  isBusy(): boolean;
}

const utf8 = new TextEncoder();

function abortError(): Error {
  return new DOMException('aborted', 'AbortError');
}

export function createDesktopPlatform(deps: DesktopPlatformDeps): DesktopPlatform {
  const { ipc } = deps;
  const newId = deps.newId ?? (() => crypto.randomUUID());
  // Untrusted until the shell has read the application state: no offline grant counts before.
  let clockTrusted = false;
  let busy = false;
  let deviceId: string | null = null;
  let coordinator: PrintCoordinator | null = null;
  let store: OfflineStore | null = null;
  let menuOpener: (() => void) | null = null;
  let receiptPrinter: string | null = null;
  // Receipts whose last manual print answered "failed" from a job that may have printed.
  const uncertain = new Set<string>();

  async function http(request: PlatformHttpRequest): Promise<PlatformHttpResponse> {
    if (request.signal.aborted) throw abortError();
    const { method, path, body } = request;
    // The native request runs to its own end; the API client races the signal itself.
    const args = { request: body === undefined ? { method, path } : { method, path, body } };
    try {
      const answer = await ipc.invoke('api_request', args);
      clockTrusted = answer.clock_trusted;
      return { status: answer.status, text: answer.text };
    } catch (error) {
      // Only an unreachable server is news for the POS; a policy refusal is not.
      if (error instanceof IpcFailure && error.code === 'NETWORK' && !request.signal.aborted) notifyNetworkFailure();
      // The proxy gives an answer over its own limit the same code as a request body over its
      // limit. A body within the limit was sent and may have been applied: the outcome is
      // unknown, as after a lost answer, and never a definite refusal.
      if (
        error instanceof IpcFailure &&
        error.code === 'BODY_TOO_LARGE' &&
        (body === undefined || utf8.encode(body).length <= API_REQUEST_MAX_BODY_BYTES)
      ) {
        throw new IpcFailure('NETWORK', error.message);
      }
      throw error;
    }
  }

  async function manualPrint(request: ReceiptPrintRequest): Promise<ManualPrintAnswer> {
    const printing = deps.manualPrinting;
    if (!printing) return { result: 'failed', mayHavePrinted: false };
    const jobId = newId();
    const enqueue = () =>
      ipc.invoke('print_enqueue_manual', {
        job_id: jobId,
        receipt_id: request.receipt.id,
        copies: request.copies,
        payload: printing.toPrintPayload(request),
      });
    const options: ManualPrintDeps = { ipc, events: deps.events };
    if (deps.manualPrintWaitMs !== undefined) options.waitMs = deps.manualPrintWaitMs;
    if (deps.printingBoundMs !== undefined) options.printingBoundMs = deps.printingBoundMs;
    try {
      return await printing.runManualPrint(options, enqueue, jobId);
    } catch {
      // The runner never rejects; if it did, nothing is known of the job.
      return { result: 'failed', mayHavePrinted: true };
    }
  }

  async function printReceipt(request: ReceiptPrintRequest): Promise<ReceiptPrintResult> {
    const answer = await manualPrint(request);
    if (answer.mayHavePrinted) uncertain.add(request.receipt.id);
    else uncertain.delete(request.receipt.id);
    return answer.result;
  }

  return {
    kind: 'desktop',
    shell: {
      menuLabel: deps.menuLabel,
      openMenu: () => menuOpener?.(),
    },
    http,
    openOfflineStore: async () => {
      store ??= new SqliteOfflineStore(ipc.invoke);
      return store;
    },
    printing: {
      printReceipt,
      claimAutoPrint: () => false,
      saleSettled: (sale) => coordinator?.saleSettled({ settlementId: sale.settlementId, orders: sale.orders }),
      ownsAutoPrint: true,
      ownsPrintLog: true,
      reportNotPrinted: (receiptId) => deps.recordPrintAttempt(receiptId, deviceId, 'failed'),
      receiptPrinter: () => receiptPrinter,
      mayHavePrinted: (receiptId) => uncertain.has(receiptId),
    },
    setBusy: (next) => {
      busy = next;
      ipc.invoke('app_set_busy', { busy: next }).catch(() => console.error('[shell] app_set_busy failed'));
    },
    clockTrusted: () => clockTrusted,
    setClockTrusted: (trusted) => {
      clockTrusted = trusted;
    },
    setActivation: (activation) => {
      deviceId = activation?.deviceId ?? null;
      coordinator = activation?.coordinator ?? null;
    },
    setReceiptPrinter: (printer) => {
      receiptPrinter = printer;
    },
    setMenuOpener: (opener) => {
      menuOpener = opener;
    },
    isBusy: () => busy,
  };
}
