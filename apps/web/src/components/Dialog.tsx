import { useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { Icon } from './Icon';
import { addOpenDialog } from './open-dialogs';

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  children?: ReactNode;
  /** Writing direction and language tag of the whole dialog, when it differs from the page's. */
  dir?: 'rtl' | 'ltr';
  lang?: string;
  /** The wide frame (orders, tables, availability). The engine has no :has(), so the frame carries it. */
  wide?: boolean;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
}

function focusInitial(dialog: HTMLElement) {
  const target = dialog.querySelector<HTMLElement>('[data-autofocus]') ?? focusables(dialog)[0];
  target?.focus();
}

/** Gives the focus back to the opener, or to the main landmark when the opener is gone; never the body. */
function restoreFocus(opener: Element | null) {
  if (
    opener instanceof HTMLElement &&
    opener !== document.body &&
    opener.isConnected &&
    !(opener as HTMLButtonElement).disabled
  ) {
    opener.focus();
    return;
  }
  const main = document.getElementById('main');
  if (!main) return;
  if (!main.hasAttribute('tabindex')) main.setAttribute('tabindex', '-1');
  main.focus({ preventScroll: true });
}

/** Whether the engine has modal dialogs (a top layer); where it has none, dialogs open in place. */
function engineHasModalDialogs(): boolean {
  return typeof HTMLDialogElement.prototype.showModal === 'function';
}

/** Opens the dialog as modal, or sets the open attribute where the engine has no modal dialogs. */
function showDialog(dialog: HTMLDialogElement) {
  if (dialog.open) return;
  if (engineHasModalDialogs()) {
    try {
      dialog.showModal();
      return;
    } catch {
      // not connected: fall back to the attribute
    }
  }
  dialog.setAttribute('open', '');
}

/**
 * Marks the dialog with `data-entering` while its entry animation runs, and answers the function
 * that drops the mark. A transformed box is the containing block of its fixed descendants, so while
 * the dialog rises its status region (fixed at the top of the screen) would be drawn inside it and
 * jump to the top as the rise ends; the style sheet keeps the region unseen, but announced, while
 * the mark is on. A dialog closed meanwhile drops the mark through the answered function.
 *
 * The end is heard as the dialog's own `animationend`, never through an animation's `finished`
 * promise: this engine keeps an animation whose promise was asked for alive once a close has
 * cancelled it, and with it the dialog and everything in it, when the dialog leaves the document
 * before the next frame (a sheet closed with its sale: a whole payment sheet kept per sale).
 */
function markEntry(dialog: HTMLDialogElement): () => void {
  let running = typeof dialog.getAnimations === 'function' ? dialog.getAnimations().length : 0;
  if (running === 0) return () => {};
  // Ended, or cancelled where the engine says so (a change of motion preference mid-rise).
  const onEnd = (event: Event) => {
    // A toast's own animation inside the dialog ends here too.
    if (event.target !== dialog) return;
    running -= 1;
    if (running === 0) drop();
  };
  const drop = () => {
    dialog.removeEventListener('animationend', onEnd);
    dialog.removeEventListener('animationcancel', onEnd);
    dialog.removeAttribute('data-entering');
  };
  dialog.setAttribute('data-entering', '');
  dialog.addEventListener('animationend', onEnd);
  dialog.addEventListener('animationcancel', onEnd);
  return drop;
}

function hideDialog(dialog: HTMLDialogElement) {
  if (typeof dialog.close === 'function' && dialog.open) dialog.close();
  dialog.removeAttribute('open');
}

/**
 * A modal dialog. The parent owns `open`: Escape, the platform's cancel and the close button only ask
 * through `onClose`. Opened as modal, it lies in the engine's top layer above every dialog opened
 * before it, and the engine makes the rest of the page inert (pointer, focus, assistive technology);
 * the focus moves inside on open, Tab is kept inside, and the focus goes back to the opener.
 * Where the engine has no modal dialogs it opens in place, classed `dialog-inplace` so that the
 * style sheet lifts it over the page. While open it holds an empty polite status region of its
 * own, for the page's toast.
 */
export function Dialog({ open, onClose, title, children, dir, lang, wide }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const statusRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  const titleId = useId();
  onCloseRef.current = onClose;

  useLayoutEffect(() => {
    const dialog = ref.current;
    const status = statusRef.current;
    if (!open || !dialog || !status) return undefined;
    const opener = document.activeElement;
    // Escape with the focus outside the dialog (on the body) reaches it as the engine's cancel.
    const onCancel = (event: Event) => {
      event.preventDefault();
      onCloseRef.current();
    };
    // The browser closed the dialog by itself (a dialog form, a platform gesture): the parent follows.
    const onNativeClose = () => onCloseRef.current();
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onNativeClose);
    showDialog(dialog);
    const unmark = markEntry(dialog);
    const unlist = addOpenDialog({ element: dialog, status });
    focusInitial(dialog);
    return () => {
      // Off before closing: a close the parent asked for is not reported back to it.
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onNativeClose);
      unmark();
      unlist();
      // Closed first: the page behind takes the focus again only once no longer inert.
      hideDialog(dialog);
      restoreFocus(opener);
    };
  }, [open]);

  function onKeyDown(event: KeyboardEvent<HTMLDialogElement>) {
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key !== 'Tab' || !ref.current) return;
    const items = focusables(ref.current);
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  return (
    <dialog
      ref={ref}
      className={[wide && 'dialog-wide', !engineHasModalDialogs() && 'dialog-inplace'].filter(Boolean).join(' ') || undefined}
      aria-labelledby={titleId}
      onKeyDown={onKeyDown}
      dir={dir}
      lang={lang}
    >
      {open && (
        <>
          <div className="modal-head row between">
            <h2 id={titleId}>{title}</h2>
            <button type="button" className="icon" aria-label="إغلاق" onClick={onClose}>
              <Icon name="close" />
            </button>
          </div>
          <div className="modal-body">{children}</div>
          <div ref={statusRef} className="dialog-status" role="status" aria-live="polite" aria-atomic="true" />
        </>
      )}
    </dialog>
  );
}
