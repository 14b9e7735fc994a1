import { useEffect, useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { Icon } from './Icon';
import { pushModal } from './modal-stack';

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

/** Opens the dialog in place: modal-stack.ts says why not in the top layer, and what stands in for it. */
function showDialog(dialog: HTMLDialogElement) {
  if (dialog.open) return;
  if (typeof dialog.show === 'function') {
    try {
      dialog.show();
      return;
    } catch {
      // not connected or not supported: fall back to the attribute
    }
  }
  dialog.setAttribute('open', '');
}

function hideDialog(dialog: HTMLDialogElement) {
  if (typeof dialog.close === 'function' && dialog.open) dialog.close();
  dialog.removeAttribute('open');
}

/**
 * A modal dialog. The parent owns `open`: Escape, the platform's cancel and the close button only ask
 * through `onClose`. Focus moves inside on open, is trapped while open and goes back to the opener.
 * The scrim under it takes the pointer off the page; a dialog opened later stands above it.
 */
export function Dialog({ open, onClose, title, children, dir, lang, wide }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const scrimRef = useRef<HTMLDivElement>(null);
  const openRef = useRef(open);
  const onCloseRef = useRef(onClose);
  const titleId = useId();
  openRef.current = open;
  onCloseRef.current = onClose;

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!open || !dialog) return undefined;
    const opener = document.activeElement;
    const modal = pushModal({ element: dialog, onEscape: () => onCloseRef.current(), focusInside: () => focusInitial(dialog) });
    for (const layer of [scrimRef.current, dialog]) layer?.style.setProperty('--modal-depth', String(modal.depth));
    showDialog(dialog);
    focusInitial(dialog);
    return () => {
      // Off the stack first, so the focus may go back to the opener behind it.
      modal.remove();
      hideDialog(dialog);
      restoreFocus(opener);
    };
  }, [open]);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    const onCancel = (event: Event) => {
      event.preventDefault();
      onCloseRef.current();
    };
    // The browser closed the dialog by itself while the parent still has it open: follow it.
    const onNativeClose = () => {
      if (openRef.current) onCloseRef.current();
    };
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onNativeClose);
    return () => {
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onNativeClose);
    };
  }, []);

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
    <>
      {open && <div ref={scrimRef} className="dialog-scrim" aria-hidden="true" />}
      <dialog
        ref={ref}
        className={wide ? 'dialog-wide' : undefined}
        aria-modal="true"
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
          </>
        )}
      </dialog>
    </>
  );
}
