import { ApiError } from '@morvat/web/api/client';
import { messageFor } from '@morvat/web/lib/messages';

/**
 * The web POS's sentence for an error of its API client, so that one API error reads the same on
 * every screen. Null for anything that is not such an error.
 */
export function apiErrorText(error: unknown): string | null {
  return error instanceof ApiError ? messageFor(error) : null;
}
