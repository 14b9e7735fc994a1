/**
 * The shape of the page-side bridge to the native side. The Qt bridge adapter (bridge.ts in this
 * folder) implements these two functions; the typed command wrapper (ipc.ts) is built on them and
 * never talks to the channel itself.
 *
 * - A rejection of `RawInvoke` carries whatever the native side sent: normally the {code, message}
 *   object of a command error, or a plain text from the bridge itself ("Command x not found").
 * - `RawListen` hands each event as a record whose member `payload` holds the data, and resolves to
 *   the function that ends the subscription.
 */
export type RawInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface RawEvent<T = unknown> {
  payload: T;
}

export type RawListen = (
  event: string,
  handler: (event: RawEvent) => void,
) => Promise<() => void>;

/** What bridge.ts exports. */
export interface NativeBridgeModule {
  rawInvoke: RawInvoke;
  rawListen: RawListen;
}
