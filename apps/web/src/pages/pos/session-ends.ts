/**
 * The work that ends the device's staff session: a lock's flag in the store and its request to the
 * back end, or the request a load sends for a lock made offline. Both run after the lock screen
 * shows, so a quick cashier can send an unlock while they are still under way; the back end would
 * then end the session the unlock just opened, and a flag written after the unlock's would lock the
 * next start. An unlock therefore waits for them first (`settled`).
 *
 * Invariant: the promise `settled` answers resolves only once every work tracked before the call
 * has settled, however it ended; it never rejects.
 */
export class SessionEnds {
  private all: Promise<void> = Promise.resolve();

  /** Runs `work` as one of the ends an unlock waits for; answers what it answers. */
  track<T>(work: () => Promise<T>): Promise<T> {
    const running = work();
    const ended = running.then(
      () => undefined,
      () => undefined,
    );
    this.all = Promise.all([this.all, ended]).then(() => undefined);
    return running;
  }

  /** Resolves once every end tracked so far has settled. */
  settled(): Promise<void> {
    return this.all;
  }
}
