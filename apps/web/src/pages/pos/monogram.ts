// The coloured letter block that stands in for a product without a photo.

export const MONOGRAM_TONES = 7;

/** 32-bit FNV-1a over the key's UTF-16 code units, modulo the tones: stable across renders and reloads. */
export function monogramTone(key: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < key.length; i++) {
    hash ^= key.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return (hash >>> 0) % MONOGRAM_TONES;
}

/** The first character of the trimmed name (a whole code point, never half a surrogate pair). */
export function monogramLetter(name: string): string {
  const first = name.trim().codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first);
}
