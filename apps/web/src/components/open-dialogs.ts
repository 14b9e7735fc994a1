import { useSyncExternalStore } from 'react';

/**
 * The dialogs open now, in the order they opened. The engine's top layer draws modal dialogs in
 * that order, the last one above the others, and makes everything outside the last one inert; it
 * does not tell the page which one that is, so the page's toast (which must be drawn inside the
 * topmost dialog to be seen and heard at all) asks here.
 *
 * Invariant: a dialog is listed exactly while it is open, and its status region is in the document
 * (empty until a toast is written into it) for all that time.
 */
export interface OpenDialog {
  readonly element: HTMLElement;
  /** The dialog's own polite status region. */
  readonly status: HTMLElement;
}

let open: readonly OpenDialog[] = [];
const listeners = new Set<() => void>();

function changed(next: readonly OpenDialog[]) {
  open = next;
  for (const listener of listeners) listener();
}

/** Lists a dialog that has just opened, above the others. Answers the function that takes it off. */
export function addOpenDialog(dialog: OpenDialog): () => void {
  changed([...open, dialog]);
  return () => {
    if (open.includes(dialog)) changed(open.filter((entry) => entry !== dialog));
  };
}

/** The status region of the topmost open dialog, or null when none is open. */
export function topDialogStatus(): HTMLElement | null {
  return open[open.length - 1]?.status ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The status region of the topmost open dialog, following every open and close. */
export function useTopDialogStatus(): HTMLElement | null {
  return useSyncExternalStore(subscribe, topDialogStatus, () => null);
}
