import { useCallback, useMemo, useRef, useState } from 'react';
import type { CatalogDto, ProductDto } from '@morvat/domain/contracts/catalog';
import { MoneyError } from '@morvat/domain/money';
import { wouldPassMoneyBound, type Cart, type CartLineInput } from '../cart';
import { isSimpleProduct } from '../catalog-view';
import { tapFeedback } from '../feedback';
import {
  activeVariants,
  initialSelection,
  needsChoice,
  optionNamesOf,
  resolveOptionsSelection,
  type OptionsTarget,
} from '../options';
import { rememberVariant } from '../variant-memory';

export interface ProductSelectionCart {
  items: Cart;
  add: (line: CartLineInput) => void;
  replace: (key: string, line: CartLineInput) => void;
}

export interface UseProductSelectionOptions {
  catalog: CatalogDto | null;
  cart: ProductSelectionCart;
  /** Sets the workspace error; null clears it. */
  setError: (error: unknown) => void;
}

export interface UseProductSelection {
  optionNames: ReadonlyMap<string, string>;
  optionsTarget: OptionsTarget | null;
  setOptionsTarget: (target: OptionsTarget | null) => void;
  handleSelectProduct: (product: ProductDto) => void;
  handleAddSize: (product: ProductDto, variantId: string) => void;
  handleOptionsConfirm: (line: CartLineInput) => void;
  handleEditLine: (key: string) => void;
}

const tooDear = () => new MoneyError('MONEY_OUT_OF_RANGE', 'total is out of range');

/**
 * Turns menu taps and line edits into cart operations: straight into the cart when there is
 * nothing to decide, otherwise through the options sheet. The tile handlers keep their identity
 * while the catalogue and the cart's operations do, so a cart change does not re-render the grid.
 */
export function useProductSelection({ catalog, cart, setError }: UseProductSelectionOptions): UseProductSelection {
  const [optionsTarget, setOptionsTarget] = useState<OptionsTarget | null>(null);
  const optionNames = useMemo(() => optionNamesOf(catalog), [catalog]);
  const { add, replace } = cart;
  const itemsRef = useRef(cart.items);
  itemsRef.current = cart.items;
  const targetRef = useRef(optionsTarget);
  targetRef.current = optionsTarget;

  /** Adds a line, or says why the cart refuses it (a total past what an order can carry). */
  const addLine = useCallback(
    (line: CartLineInput) => {
      if (wouldPassMoneyBound(itemsRef.current, line)) {
        setError(tooDear());
        return false;
      }
      add(line);
      tapFeedback();
      return true;
    },
    [add, setError],
  );

  const handleSelectProduct = useCallback(
    (product: ProductDto) => {
      const variants = activeVariants(product);
      if (isSimpleProduct(product)) {
        const variant = variants[0]!;
        addLine({ product, variantId: variant.id, variantName: variant.name, optionIds: [], unitTotalMinor: variant.price_minor });
        return;
      }
      if (catalog && !needsChoice(product, catalog)) {
        const initial = initialSelection(product, catalog);
        const resolved = resolveOptionsSelection(product, catalog, initial.variantId, initial.optionIds);
        if (resolved.ok) {
          addLine({
            product,
            variantId: resolved.variant.id,
            variantName: resolved.variant.name,
            optionIds: initial.optionIds,
            unitTotalMinor: resolved.unitTotalMinor,
          });
          return;
        }
        // Nothing left to choose yet it does not resolve (a required group sold out): the sheet
        // names what is missing instead of a tap that silently does nothing.
      }
      setError(null);
      setOptionsTarget({ product });
    },
    [catalog, addLine, setError],
  );

  const handleAddSize = useCallback(
    (product: ProductDto, variantId: string) => {
      const variant = activeVariants(product).find((candidate) => candidate.id === variantId);
      if (!variant) return;
      if (addLine({ product, variantId: variant.id, variantName: variant.name, optionIds: [], unitTotalMinor: variant.price_minor })) {
        rememberVariant(product.id, variant.id);
      }
    },
    [addLine],
  );

  const handleEditLine = useCallback(
    (key: string) => {
      const line = itemsRef.current.find((item) => item.key === key);
      if (!line) return;
      setError(null);
      setOptionsTarget({
        product: line.product,
        editKey: key,
        initial: { variantId: line.variantId, optionIds: line.optionIds, note: line.note, quantity: line.quantity },
      });
    },
    [setError],
  );

  const handleOptionsConfirm = useCallback(
    (line: CartLineInput) => {
      const editKey = targetRef.current?.editKey;
      let done: boolean;
      if (editKey === undefined) done = addLine(line);
      else if (wouldPassMoneyBound(itemsRef.current, line, editKey)) {
        setError(tooDear());
        done = false;
      } else {
        replace(editKey, line);
        tapFeedback();
        done = true;
      }
      if (done) rememberVariant(line.product.id, line.variantId);
      // Closed either way: a refusal shows in the banner, which the open sheet would hide.
      setOptionsTarget(null);
    },
    [replace, addLine, setError],
  );

  return {
    optionNames,
    optionsTarget,
    setOptionsTarget,
    handleSelectProduct,
    handleAddSize,
    handleOptionsConfirm,
    handleEditLine,
  };
}
