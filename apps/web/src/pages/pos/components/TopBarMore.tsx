/**
 * The top bar's overflow menu: the entries that left the bar, behind one button «المزيد» (a
 * disclosure: the button says whether the panel is expanded; the entries stay the bar's own
 * buttons and link, with their names and states).
 *
 * Invariants:
 * - The panel is open only while the focus is inside it (or on nothing at all, after a tap on the
 *   panel's padding): opening focuses the first entry shown, the focus moving elsewhere closes it.
 * - Whenever the menu closes with the focus inside it (Escape, a choice), the focus goes to
 *   «المزيد» before the entries unmount, so it never falls to the document's body. A choice that
 *   opens a dialog therefore opens it with «المزيد» focused, and the dialog hands the focus back
 *   there when it closes.
 * - `onOpenChange` follows the open state before the browser paints, and hears false when the
 *   menu unmounts: the bar raises its layer by it (pos.css, `--z-popover`).
 */
import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { Icon } from '../../../components/Icon.tsx';

export const MORE_LABEL = 'المزيد';

/** The entries of the panel, in their order: its direct children that take the focus. */
function entriesOf(panel: HTMLElement | null): HTMLElement[] {
  if (!panel) return [];
  return Array.from(panel.querySelectorAll<HTMLElement>(':scope > a[href], :scope > button:not(:disabled)'));
}

/**
 * The entries to try, in order, when a key moves the focus among `count` entries from `index` (-1:
 * none focused): the arrows step on and wrap, Home runs from the first, End from the last. Null
 * for other keys.
 */
export function entryOrder(key: string, index: number, count: number): number[] | null {
  const from = (start: number, step: number, length: number) =>
    Array.from({ length }, (_, i) => (((start + step * i) % count) + count) % count);
  const others = index < 0 ? count : count - 1;
  switch (key) {
    case 'ArrowDown':
      return from(index + 1, 1, others);
    case 'ArrowUp':
      return from(index < 0 ? count - 1 : index - 1, -1, others);
    case 'Home':
      return from(0, 1, count);
    case 'End':
      return from(count - 1, -1, count);
    default:
      return null;
  }
}

/**
 * Focuses the first of `entries` in `order` that takes the focus: an entry the screen hides (the
 * owner shortcut on narrow screens) does not, and is passed over.
 */
function focusFirst(entries: HTMLElement[], order: number[]): void {
  for (const index of order) {
    entries[index]!.focus();
    if (document.activeElement === entries[index]) return;
  }
}

export interface TopBarMoreProps {
  children: ReactNode;
  onOpenChange?: (open: boolean) => void;
}

export function TopBarMore({ children, onOpenChange }: TopBarMoreProps) {
  const [open, setOpen] = useState(false);
  const panelId = useId();
  const root = useRef<HTMLSpanElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const reportRef = useRef(onOpenChange);
  reportRef.current = onOpenChange;

  /** Closes the menu; the focus goes to «المزيد» when it was inside the menu or nowhere. */
  const close = () => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body || root.current?.contains(focused)) button.current?.focus();
    setOpen(false);
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  useLayoutEffect(() => {
    reportRef.current?.(open);
    if (open) {
      const entries = entriesOf(panel.current);
      focusFirst(entries, entryOrder('Home', -1, entries.length)!);
    }
  }, [open]);
  useLayoutEffect(() => () => reportRef.current?.(false), []);

  useEffect(() => {
    if (!open) return undefined;
    // A tap elsewhere closes the menu and leaves the focus to what was tapped.
    const away = (event: Event) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    // Escape with the focus on nothing (inside the menu, the menu's own handler answers first).
    const escape = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) closeRef.current();
    };
    document.addEventListener('pointerdown', away);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('pointerdown', away);
      document.removeEventListener('keydown', escape);
    };
  }, [open]);

  const onKeyDown = (event: KeyboardEvent<HTMLSpanElement>) => {
    if (!open) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    const entries = entriesOf(panel.current);
    const order = entryOrder(event.key, entries.indexOf(document.activeElement as HTMLElement), entries.length);
    if (order === null) return;
    event.preventDefault();
    focusFirst(entries, order);
  };

  // The focus went to another element of the page (Tab, a click): the menu is no longer in use.
  const onBlur = (event: FocusEvent<HTMLSpanElement>) => {
    const to = event.relatedTarget as Node | null;
    if (open && to !== null && !root.current?.contains(to)) setOpen(false);
  };

  // After the entry's own action (its handler runs first, on the way up).
  const onPanelClick = (event: MouseEvent<HTMLDivElement>) => {
    if ((event.target as Element).closest('a, button')) close();
  };

  return (
    <span className="top-more" ref={root} onKeyDown={onKeyDown} onBlur={onBlur}>
      <button
        ref={button}
        type="button"
        className="btn status top-more__button"
        aria-label={MORE_LABEL}
        aria-expanded={open}
        aria-controls={panelId}
        onClick={() => setOpen((was) => !was)}
      >
        <Icon name="down" />
      </button>
      <div ref={panel} id={panelId} className="top-more__panel" hidden={!open} onClick={onPanelClick}>
        {open && children}
      </div>
    </span>
  );
}
