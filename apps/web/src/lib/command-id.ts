/**
 * Command ids: random version-4 UUIDs, also the back end's idempotency keys. A retry of one intent
 * with an unchanged body must carry the same id (the back end replays it); an edited retry is a new
 * command with a new id (never an IDEMPOTENCY_KEY_REUSED refusal).
 */

export function newCommandId(): string {
  return crypto.randomUUID();
}

/**
 * Stable command ids per intent ("device.register:{branch}" and the like), keyed by the JSON text of
 * the request body. In memory only: a body may hold a staff PIN, so nothing is ever written to storage.
 * Invariant: an intent holds at most one entry; `complete` removes it once the back end has accepted.
 */
export class CommandAttempts {
  private readonly entries = new Map<string, { fingerprint: string; commandId: string }>();

  constructor(private readonly makeId: () => string = newCommandId) {}

  idFor(intent: string, body: unknown): string {
    const fingerprint = JSON.stringify(body) ?? 'undefined';
    const entry = this.entries.get(intent);
    if (entry && entry.fingerprint === fingerprint) return entry.commandId;
    const commandId = this.makeId();
    this.entries.set(intent, { fingerprint, commandId });
    return commandId;
  }

  complete(intent: string): void {
    this.entries.delete(intent);
  }
}

/** The page's shared instance (device registration); workspaces and some hooks make their own. */
export const commandAttempts = new CommandAttempts();
