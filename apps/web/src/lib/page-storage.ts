/**
 * The page's local storage, or null where reading it throws (storage disabled, sandboxed frame).
 * Page storage is best effort everywhere: callers guard every read and write as well.
 */
export function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
