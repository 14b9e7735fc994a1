// The port through which the POS reaches what differs between a plain browser tab and
// the desktop shell: the HTTP transport, the offline store, receipt printing, the busy
// guard and the trust in the device clock. The browser implementation is the default;
// a shell installs its own once, before anything renders.

import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import type { OfflineStore } from '@morvat/offline/offline-store';
import { claimAutoPrint } from './browser-auto-print.ts';
import { notifyNetworkFailure } from './network-failure.ts';

export type MaybePromise<T> = T | Promise<T>;

export type PlatformHttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

export interface PlatformHttpRequest {
  method: PlatformHttpMethod;
  /** The API path starting with "/", without the "/api" prefix. */
  path: string;
  /** JSON text; absent for a request without a body. */
  body?: string;
  signal: AbortSignal;
  ifNoneMatch?: string;
  tableToken?: string;
}

export interface PlatformHttpResponse {
  status: number;
  /** The raw body; "" for 204 and 304. */
  text: string;
  etag?: string | null;
}

export type ReceiptPrintSource = 'sale' | 'reprint';

export interface ReceiptPrintRequest {
  receipt: { id: string } & Record<string, unknown>;
  orders: unknown[];
  branchName: string;
  footer: string;
  copies: number;
  source: ReceiptPrintSource;
  deviceId: string | null;
}

export type ReceiptPrintResult = 'dispatched' | 'failed';

export interface SettledSale {
  settlementId: string;
  orders: unknown[];
}

export interface ReceiptPrinting {
  printReceipt(request: ReceiptPrintRequest): MaybePromise<ReceiptPrintResult>;
  claimAutoPrint(receiptId: string): MaybePromise<boolean>;
  saleSettled?(sale: SettledSale): void;
  ownsAutoPrint: boolean;
  ownsPrintLog: boolean;
  reportNotPrinted?(receiptId: string): void;
  receiptPrinter?(): string | null;
  /**
   * Whether the receipt's last print that answered "failed" may have printed all the same (the job
   * was cut off while printing, or its end was never seen); only a shell that knows says so.
   */
  mayHavePrinted?(receiptId: string): boolean;
}

export interface PlatformShell {
  menuLabel: string;
  openMenu(): void;
}

export interface Platform {
  kind: 'browser' | 'desktop';
  shell?: PlatformShell;
  /** Resolves for every HTTP answer whatever its status; rejects only when the exchange itself failed. */
  http(request: PlatformHttpRequest): Promise<PlatformHttpResponse>;
  openOfflineStore(): Promise<OfflineStore>;
  printing: ReceiptPrinting;
  setBusy(busy: boolean): void;
  clockTrusted(): boolean;
}

/** The browser transport: a same-origin request under "/api"; the session lives in an HttpOnly cookie. */
export async function browserHttp(request: PlatformHttpRequest): Promise<PlatformHttpResponse> {
  const headers: Record<string, string> = { accept: 'application/json' };
  if (request.body !== undefined) headers['content-type'] = 'application/json';
  if (request.ifNoneMatch !== undefined) headers['if-none-match'] = request.ifNoneMatch;
  let response: Response;
  try {
    response = await fetch(`/api${request.path}`, {
      method: request.method,
      headers,
      credentials: 'same-origin',
      signal: request.signal,
      ...(request.body !== undefined ? { body: request.body } : {}),
    });
  } catch (error) {
    // A time-out or a caller's abort is no evidence that the server is gone.
    if (!request.signal.aborted) notifyNetworkFailure();
    throw error;
  }
  const text = response.status === 204 || response.status === 304 ? '' : await response.text();
  const etag = response.headers.get('etag');
  return { status: response.status, text, ...(etag !== null ? { etag } : {}) };
}

export function createBrowserPlatform(): Platform {
  return {
    kind: 'browser',
    http: browserHttp,
    // A new connection per call; the caller closes it.
    openOfflineStore: () => IndexedDbOfflineStore.open(),
    printing: {
      printReceipt: () => {
        // The slip is already in the document; the browser cannot tell whether paper came out.
        window.print();
        return 'dispatched';
      },
      claimAutoPrint,
      ownsAutoPrint: false,
      ownsPrintLog: false,
    },
    setBusy: () => undefined,
    clockTrusted: () => true,
  };
}

let installed: Platform | null = null;

export function getPlatform(): Platform {
  installed ??= createBrowserPlatform();
  return installed;
}

/** A shell installs its platform once, before the first render; null uninstalls it. */
export function setPlatform(platform: Platform | null): void {
  installed = platform;
}
