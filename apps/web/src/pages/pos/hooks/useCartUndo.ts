import { useCallback, useRef, useState } from 'react';
import type { Cart, RemovedLine } from '../cart';

export const UNDO_WINDOW_MS = 6000;

export interface UndoState {
  text: string;
  lines: readonly RemovedLine[];
  /** When the removal happened (ms since 1970); a new stamp restarts the strip's six seconds. */
  stamp: number;
}

export interface UseCartUndoOptions {
  items: Cart;
  remove: (key: string) => void;
  clear: () => void;
  reinsert: (lines: readonly RemovedLine[]) => void;
}

export interface UseCartUndo {
  undo: UndoState | null;
  handleRemoveLine: (key: string) => void;
  handleClearCart: () => void;
  handleUndo: () => void;
  clearUndo: () => void;
}

// Names and numbers from data keep their own direction inside the Arabic sentence.
const isolate = (text: string | number) => `\u2068${text}\u2069`;

/**
 * Instant removal with a six-second undo. Only the latest removal can be undone; the offer is
 * withdrawn before an order is confirmed, so an undo never puts a line into the next order.
 */
export function useCartUndo({ items, remove, clear, reinsert }: UseCartUndoOptions): UseCartUndo {
  const [undo, setUndo] = useState<UndoState | null>(null);
  const itemsRef = useRef(items);
  itemsRef.current = items;
  const undoRef = useRef(undo);
  undoRef.current = undo;

  const handleRemoveLine = useCallback(
    (key: string) => {
      const index = itemsRef.current.findIndex((line) => line.key === key);
      const item = itemsRef.current[index];
      if (!item) return;
      remove(key);
      setUndo({ text: `اتشال ${isolate(item.product.name)}`, lines: [{ item, index }], stamp: Date.now() });
    },
    [remove],
  );

  const handleClearCart = useCallback(() => {
    const current = itemsRef.current;
    if (current.length === 0) return;
    const lines = current.map((item, index) => ({ item, index }));
    clear();
    const unit = lines.length > 1 ? 'أصناف' : 'صنف';
    setUndo({ text: `الطلب اتمسح (${isolate(lines.length)} ${unit})`, lines, stamp: Date.now() });
  }, [clear]);

  const handleUndo = useCallback(() => {
    const offer = undoRef.current;
    if (offer) reinsert(offer.lines);
    // The ref follows at once, so a double tap cannot put the lines back twice.
    undoRef.current = null;
    setUndo(null);
  }, [reinsert]);

  const clearUndo = useCallback(() => {
    undoRef.current = null;
    setUndo(null);
  }, []);

  return { undo, handleRemoveLine, handleClearCart, handleUndo, clearUndo };
}
