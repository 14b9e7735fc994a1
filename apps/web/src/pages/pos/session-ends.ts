/**
 * The work that ends the device's staff session: a lock's flag in the store and its request to the
 * back end, or the request a load sends for a lock made offline. Both run after the lock screen
 * shows, so a quick cashier can send an unlock while they are still under way; the back end would
 * then end the session the unlock just opened, and a flag written after the unlock's would lock the
 * next start. An unlock therefore waits for them first (`settled`).
 *
 * Invariant: every promise passed to `track` is settled before the promise `settled` returned at or
 * after that call resolves. `settled` never rejects.
 */
export class SessionEnds {
  private readonly pending = new Set<Promise<unknown>>();

  /** Runs `work` as one of the ends an unlock waits for; answers what it answers. */
  track<T>(work: () => Promise<T>): Promise<T> {
    const running = work();
    const entry = running.then(
      () => undefined,
      () => undefined,
    );
    this.pending.add(entry);
    void entry.then(() => this.pending.delete(entry));
    return running;
  }

  /** Resolves once every end tracked so far has settled, however it ended. */
  async settled(): Promise<void> {
    while (this.pending.size > 0) await Promise.all([...this.pending]);
  }
}
