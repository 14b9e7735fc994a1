// The phone cart: the full-screen cart view of narrow screens, and going back to the catalogue
// once a confirmed order has left the cart (stepAfterConfirm). A refused confirm keeps the cart
// open; an edit after pressing confirm ends the watch, so emptying the cart by hand later never
// counts as a confirm.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { stepAfterConfirm, type ConfirmWatch } from '../mobile-order-view.ts';

export interface MobileOrder {
  open: boolean;
  setOpen: (open: boolean) => void;
  show: () => void;
  /** Called right before the confirm command runs, with the cart being confirmed. */
  noteConfirm: () => void;
}

export function useMobileOrder<Cart extends readonly unknown[]>(items: Cart, workspaceError: unknown): MobileOrder {
  const [open, setOpen] = useState(false);
  const watch = useRef<ConfirmWatch<Cart>>(null);
  const itemsRef = useRef(items);
  itemsRef.current = items;

  useEffect(() => {
    const step = stepAfterConfirm(watch.current, items, workspaceError !== null && workspaceError !== undefined);
    watch.current = step.watch;
    if (step.backToCatalog) setOpen(false);
  }, [items, workspaceError]);

  const show = useCallback(() => setOpen(true), []);
  const noteConfirm = useCallback(() => {
    watch.current = itemsRef.current;
  }, []);

  return useMemo(() => ({ open, setOpen, show, noteConfirm }), [open, show, noteConfirm]);
}
