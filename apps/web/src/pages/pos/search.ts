// Arabic-aware menu search: text is folded so that the ways cashiers type a name meet the way
// the owner wrote it (hamza forms, ta marbuta, harakat, tatweel, Arabic-Indic digits, case).
import { normalizeDigits } from '@morvat/domain/money';

export interface SearchFields {
  name: string;
  /** Empty when the product has no English name. */
  nameEn: string;
}

export interface ParsedQuery {
  text: string;
  tokens: string[];
}

/** Idempotent: folding folded text changes nothing. */
export function normalizeSearchText(text: string): string {
  return normalizeDigits(text)
    .normalize('NFKC')
    .replace(/[\u064B-\u065F\u0670\u06D6-\u06ED]/g, '')
    .replace(/\u0640/g, '')
    .replace(/[\u0622\u0623\u0625\u0671]/g, '\u0627')
    .replace(/\u0629/g, '\u0647')
    .replace(/[\u0649\u06CC]/g, '\u064A')
    .replace(/\u06A9/g, '\u0643')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

export function searchFields(name: string, nameEn: string | null | undefined): SearchFields {
  return { name: normalizeSearchText(name), nameEn: normalizeSearchText(nameEn ?? '') };
}

export function parseQuery(raw: string): ParsedQuery {
  const text = normalizeSearchText(raw);
  return { text, tokens: text === '' ? [] : text.split(' ') };
}

function fieldScore(field: string, query: string): number {
  if (field === '') return -1;
  if (field.startsWith(query)) return 0;
  if (field.includes(` ${query}`)) return 1;
  if (field.includes(query)) return 2;
  return -1;
}

/**
 * Lower is better: 0 a field starts with the query, 1 a word does, 2 it occurs inside a word,
 * 3 every word of a longer query occurs somewhere; −1 no match. An empty query matches all (0).
 */
export function scoreMatch(fields: SearchFields, query: ParsedQuery): number {
  if (query.text === '') return 0;
  const scores = [fieldScore(fields.name, query.text), fieldScore(fields.nameEn, query.text)].filter((s) => s >= 0);
  if (scores.length > 0) return Math.min(...scores);
  if (
    query.tokens.length > 1 &&
    query.tokens.every((token) => fields.name.includes(token) || fields.nameEn.includes(token))
  ) {
    return 3;
  }
  return -1;
}
