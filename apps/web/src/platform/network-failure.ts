// A tiny broadcast: platform transports report each exchange that failed to reach the
// server, and the POS answers with one reachability probe. A report carries no data and
// changes nothing by itself.

type Listener = () => void;

const listeners = new Set<Listener>();

/** Calls every listener registered now, in registration order; unsubscribing during the call is safe. */
export function notifyNetworkFailure(): void {
  for (const listener of [...listeners]) listener();
}

/** Registers a listener once per distinct function; returns the function that removes it. */
export function onNetworkFailure(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
