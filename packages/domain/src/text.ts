// Rules for human-entered text. Every length elsewhere counts UTF-16 code units (String.length).

const WHITE_SPACE =
  '\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';
const WHITE_SPACE_RUN = new RegExp(`[${WHITE_SPACE}]+`, 'g');
const EDGE_WHITE_SPACE = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, 'g');
// C0 and C1 controls, bidirectional embeddings/overrides and isolates: they can disguise a name.
const FORBIDDEN = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069]/u;
// Format characters, separators and the blank Braille cell print as nothing.
const ONLY_INVISIBLE = /^[\p{Cf}\p{Zs}\p{Zl}\p{Zp}\u2800]*$/u;

// Arabic-Indic U+0660..U+0669 and Extended Arabic-Indic U+06F0..U+06F9 become ASCII digits.
export function normalizeDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (digit) => {
    const code = digit.charCodeAt(0);
    return String(code >= 0x06f0 ? code - 0x06f0 : code - 0x0660);
  });
}

export function trimWhiteSpace(text: string): string {
  return text.replace(EDGE_WHITE_SPACE, '');
}

export function normalizeName(text: string): string {
  const collapsed = trimWhiteSpace(text.normalize('NFC').replace(WHITE_SPACE_RUN, ' '));
  return ONLY_INVISIBLE.test(collapsed) ? '' : collapsed;
}

export function hasForbiddenCharacters(text: string): boolean {
  return FORBIDDEN.test(text);
}

const PHONE_NOISE = new RegExp(`[${WHITE_SPACE}\\-().]`, 'g');

export function normalizePhone(text: string): string | null {
  const compact = normalizeDigits(text).replace(PHONE_NOISE, '');
  return /^\+?[0-9]{8,15}$/.test(compact) ? compact : null;
}
