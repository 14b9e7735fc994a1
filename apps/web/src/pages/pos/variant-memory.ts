// The size sold last for each product on this device, so the options sheet can mark it. Best
// effort: a storage that cannot be read or written remembers nothing and selling goes on.
import { pageStorage } from '../../lib/page-storage';

export const LAST_VARIANT_KEY = 'tovrel_last_variant';
export const LAST_VARIANT_MAX = 200;

/** product id → variant id, oldest recording first; junk reads as empty. */
function readMemory(storage: Storage | null): Record<string, unknown> {
  try {
    const text = storage?.getItem(LAST_VARIANT_KEY) ?? null;
    if (text === null) return {};
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function lastVariantFor(productId: string, storage: Storage | null = pageStorage()): string | null {
  const memory = readMemory(storage);
  if (!Object.prototype.hasOwnProperty.call(memory, productId)) return null;
  const value = memory[productId];
  return typeof value === 'string' ? value : null;
}

export function rememberVariant(productId: string, variantId: string, storage: Storage | null = pageStorage()): void {
  const memory = readMemory(storage);
  if (Object.prototype.hasOwnProperty.call(memory, productId) && memory[productId] === variantId) return;
  const entries = Object.entries(memory).filter(([id]) => id !== productId);
  entries.push([productId, variantId]);
  // Object.fromEntries keeps insertion order for these keys: product ids are UUIDs, never array
  // indices, so the newest recording stays last.
  const kept = Object.fromEntries(entries.slice(-LAST_VARIANT_MAX));
  try {
    storage?.setItem(LAST_VARIANT_KEY, JSON.stringify(kept));
  } catch {
    // full or refused: nothing is remembered
  }
}
