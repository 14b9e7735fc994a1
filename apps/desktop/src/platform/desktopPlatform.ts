// The desktop implementation of the web POS's platform port: HTTP through the native
// api_request proxy, the offline store behind the store commands, manual receipts as
// durable print jobs, automatic receipts left to the shell's print coordinator, the busy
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

export interface ManualPrintOptions {
  ipc: Ipc;
  events: PrintJobEvents;
  firstWaitMs: number;
  laterWaitMs: number;
}

/** Queues a manual job with enqueue and answers truthfully whether it was dispatched; never rejects. */
export type ManualPrintRunner = (
  options: ManualPrintOptions,
  enqueue: () => Promise<IpcResult<'print_enqueue_manual'>>,
  jobId: string,
) => Promise<ReceiptPrintResult>;

export interface DesktopPlatformDeps {
  ipc: Ipc;
  events: PrintJobEvents;
  recordPrintAttempt: (receiptId: string, deviceId: string | null, outcome: 'failed') => void;
  menuLabel: string;
  newId?: () => string;
  manualPrintWaitMs?: number;
  printingBoundMs?: number;
  /** The printing module's manual print; without it nothing is queued and the answer is "failed". */
  runManualPrint?: ManualPrintRunner;
}

export interface DesktopPlatform extends Platform {
  setClockTrusted(trusted: boolean): void;
  setActivation(activation: { deviceId: string; coordinator: PrintCoordinator } | null): void;
  setReceiptPrinter(printer: string | null): void;
  setMenuOpener(opener: (() => void) | null): void;
  isBusy(): boolean;
}

export const MANUAL_PRINT_WAIT_MS = 45_000;
export const PRINTING_BOUND_MS = 90_000;

const utf8 = new TextEncoder();

function abortError(): Error {
  return new DOMException('aborted', 'AbortError');
}

/** The print payload, field for field from the request. */
function toPrintPayload(request: ReceiptPrintRequest): Record<string, unknown> {
  return {
    receipt: request.receipt,
    orders: request.orders,
    branchName: request.branchName,
    footer: request.footer,
    copies: request.copies,
    source: request.source,
    deviceId: request.deviceId,
  };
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

  async function printReceipt(request: ReceiptPrintRequest): Promise<ReceiptPrintResult> {
    const run = deps.runManualPrint;
    if (!run) return 'failed';
    const jobId = newId();
    const enqueue = () =>
      ipc.invoke('print_enqueue_manual', {
        job_id: jobId,
        receipt_id: request.receipt.id,
        copies: request.copies,
        payload: toPrintPayload(request),
      });
    const options = {
      ipc,
      events: deps.events,
      firstWaitMs: deps.manualPrintWaitMs ?? MANUAL_PRINT_WAIT_MS,
      laterWaitMs: deps.printingBoundMs ?? PRINTING_BOUND_MS,
    };
    try {
      return await run(options, enqueue, jobId);
    } catch {
      return 'failed';
    }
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
