/**
 * The web POS's sentence for an error of its API client, so that one API error reads the same on
 * every screen. Null for anything that is not such an error.
 *
 * Plug-in point: once the web API client (`ApiError`) and its message table (`messageFor`) exist,
 * this becomes `error instanceof ApiError ? messageFor(error) : null`. Until then no API error can
 * reach a native screen, so there is nothing to translate.
 */
export function apiErrorText(_error: unknown): string | null {
  return null;
}
