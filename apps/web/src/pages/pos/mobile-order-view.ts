// The phone cart after a confirm: whether the full-screen cart goes back to the catalogue. Pure.
//
// The order commands empty the cart only once the order is accepted locally (sent in the
// background online, or written to the offline outbox), and carts are replaced, never changed in
// place, so the watched cart is compared by identity: any change of the cart ends the watch, and
// only a change to an empty cart counts as the confirm going through.

/** The cart on which the cashier pressed confirm while its outcome is unknown, or null. */
export type ConfirmWatch<Cart> = Cart | null;

export interface ConfirmStep<Cart> {
  watch: ConfirmWatch<Cart>;
  backToCatalog: boolean;
}

export function stepAfterConfirm<Cart extends readonly unknown[]>(
  watched: ConfirmWatch<Cart>,
  current: Cart,
  failed: boolean,
): ConfirmStep<Cart> {
  if (watched === null) return { watch: null, backToCatalog: false };
  if (current !== watched) return { watch: null, backToCatalog: current.length === 0 };
  if (failed) return { watch: null, backToCatalog: false };
  return { watch: watched, backToCatalog: false };
}
