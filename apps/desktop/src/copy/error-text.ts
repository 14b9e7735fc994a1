import { ApiError } from '@morvat/web/api/client';
import { messageFor } from '@morvat/web/lib/messages';
import { IpcFailure } from '../platform/ipc';
import type { Copy } from './copy';

/**
 * The web POS's sentence for an error of its API client, so that one API error reads the same on
 * every screen. Null for anything that is not such an error.
 */
export function apiErrorText(error: unknown): string | null {
  return error instanceof ApiError ? messageFor(error) : null;
}

/** The sentence a native screen shows for any failure, in the screen's language. */
export function errorText(error: unknown, t: Copy): string {
  const api = apiErrorText(error);
  if (api !== null) return api;
  if (error instanceof IpcFailure) {
    if (error.code === 'OUTBOX_NOT_SETTLED') return t.outboxNotSettled;
    if (error.code === 'BUSY') return t.busyRefused;
  }
  return t.genericError;
}
