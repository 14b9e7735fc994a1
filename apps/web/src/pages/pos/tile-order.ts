/**
 * The order in which the menu's tiles stand in the document. Every tile stays mounted; a search
 * shows some in the order of their match and hides the rest. Moving a tile in the document makes
 * the engine build its boxes and styles again, and a keystroke moved nearly every tile when the
 * hidden ones were put after the shown ones in the menu's order. So the hidden tiles keep the
 * places they had, and the places of the shown tiles are filled with them in the order asked for:
 * what one sees, tabs through or hears is the shown tiles in that order (a hidden tile is neither
 * seen nor reached), and only the tiles whose order changed move.
 *
 * Invariants: the answer holds every item of `all` once; the shown items stand in it in the order
 * of `shown`. Items are told apart by `keyOf`.
 */
export function tileOrder<T>(
  previousKeys: readonly string[],
  all: readonly T[],
  shown: readonly T[],
  keyOf: (item: T) => string,
): T[] {
  const byKey = new Map(all.map((item) => [keyOf(item), item]));
  const shownKeys = new Set(shown.map(keyOf));
  // The previous order, without what left the menu, then what came into it, in the menu's order.
  const base: T[] = [];
  const placed = new Set<string>();
  for (const key of previousKeys) {
    const item = byKey.get(key);
    if (item !== undefined && !placed.has(key)) {
      base.push(item);
      placed.add(key);
    }
  }
  for (const item of all) if (!placed.has(keyOf(item))) base.push(item);
  let next = 0;
  return base.map((item) => (shownKeys.has(keyOf(item)) ? shown[next++]! : item));
}
