/**
 * The dialogs open over the page, in the order they opened; the last one is where the user works.
 *
 * Dialogs open in place, not in the engine's top layer. A modal dialog of the engine makes the rest
 * of the document inert, and the engine restyles every element of the page when one opens and again
 * when it closes: 20-30 ms each time over a menu of 300 tiles on the till, against under a
 * millisecond for a dialog opened in place. What the top layer gave is kept here instead:
 * - the last dialog stands above the others: its depth sets its layer (see `--modal-depth`);
 * - the focus cannot leave it: focus that lands outside it is taken back inside;
 * - Escape reaches it wherever the focus is (on the page's body after a click on plain text).
 * Each dialog's scrim takes the pointer off the page behind it; `aria-modal` tells assistive
 * technology that the page behind is out of reach.
 *
 * Invariant: the two document listeners are installed exactly while the stack is not empty.
 */

export interface OpenModal {
  /** The dialog's element: focus inside it stays where it is. */
  element: HTMLElement;
  /** Escape pressed while the focus is outside every dialog. */
  onEscape: () => void;
  /** Moves the focus into the dialog when it has strayed outside. */
  focusInside: () => void;
}

const stack: OpenModal[] = [];

const topModal = (): OpenModal | undefined => stack[stack.length - 1];

function onFocusIn(event: FocusEvent) {
  const modal = topModal();
  if (!modal || !(event.target instanceof Node) || modal.element.contains(event.target)) return;
  modal.focusInside();
}

function onKeyDown(event: KeyboardEvent) {
  const modal = topModal();
  if (!modal || event.key !== 'Escape' || event.defaultPrevented) return;
  // Inside the dialog, its own handler answers.
  if (event.target instanceof Node && modal.element.contains(event.target)) return;
  event.preventDefault();
  modal.onEscape();
}

/** The elements of the open dialogs, the last opened last. */
export function openModalElements(): readonly HTMLElement[] {
  return stack.map((modal) => modal.element);
}

/**
 * Puts a dialog on top of the others. Answers its depth (0 for the first one open) and the
 * function that takes it off, wherever it stands in the stack by then.
 */
export function pushModal(modal: OpenModal): { depth: number; remove: () => void } {
  if (stack.length === 0) {
    document.addEventListener('focusin', onFocusIn, true);
    document.addEventListener('keydown', onKeyDown);
  }
  stack.push(modal);
  const remove = () => {
    const at = stack.indexOf(modal);
    if (at < 0) return;
    stack.splice(at, 1);
    if (stack.length === 0) {
      document.removeEventListener('focusin', onFocusIn, true);
      document.removeEventListener('keydown', onKeyDown);
    }
  };
  return { depth: stack.length - 1, remove };
}
