// Proposes a library photo for a product the owner names. Strict on purpose: a wrong photo on a
// menu is worse than none, so near ties between different photos give no answer.
import { menuLibrary, menuLibraryTerms, normalizeMenuSearch, type MenuLibraryEntry } from './menu-library.ts';

export const MENU_IMAGE_SUGGESTION_MIN_SIMILARITY = 0.9;
const SHORT_WORD = 5;

export function levenshtein(a: string, b: string): number {
  if (a === b) return 0;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const current = [i];
    for (let j = 1; j <= b.length; j += 1) {
      const replace = previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1);
      current.push(Math.min(previous[j]! + 1, current[j - 1]! + 1, replace));
    }
    previous = current;
  }
  return previous[b.length]!;
}

export function nameSimilarity(typed: string, term: string): number {
  if (typed === term || typed.replace(/ /g, '') === term.replace(/ /g, '')) return 1;
  const typedWords = typed.split(' ');
  const termWords = term.split(' ');
  if (typedWords.length !== termWords.length) return 0;
  for (let i = 0; i < typedWords.length; i += 1) {
    const a = typedWords[i]!;
    const b = termWords[i]!;
    if (a === b) continue;
    // Short words one letter apart are usually different products (two fruits, two sizes).
    if (Math.min(a.length, b.length) < SHORT_WORD) return 0;
    if (levenshtein(a, b) > 1) return 0;
  }
  return 1 - levenshtein(typed, term) / Math.max(typed.length, term.length);
}

export interface SuggestionCandidate<T> {
  item: T;
  imageSlug: string;
  terms: readonly string[];
}

const libraryCandidates: readonly SuggestionCandidate<MenuLibraryEntry>[] = menuLibrary.map((item) => ({
  item,
  imageSlug: item.imageSlug,
  terms: [...new Set(menuLibraryTerms(item))],
}));

export function suggestMenuImage(...names: (string | null | undefined)[]): MenuLibraryEntry | undefined {
  return suggestAmong(libraryCandidates, names);
}

// The rule itself, over any list of candidates in library order (terms already normalised).
export function suggestAmong<T>(
  candidates: readonly SuggestionCandidate<T>[],
  names: readonly (string | null | undefined)[],
): T | undefined {
  const typed = names
    .filter((name): name is string => typeof name === 'string')
    .map(normalizeMenuSearch)
    .filter((name) => name !== '');
  if (typed.length === 0) return undefined;

  let best: SuggestionCandidate<T> | undefined;
  let bestScore = 0;
  let ambiguous = false;
  for (const candidate of candidates) {
    let score = 0;
    for (const name of typed) {
      for (const term of candidate.terms) score = Math.max(score, nameSimilarity(name, term));
    }
    if (score < MENU_IMAGE_SUGGESTION_MIN_SIMILARITY || score < bestScore) continue;
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
      ambiguous = false;
    } else if (best && candidate.imageSlug !== best.imageSlug) {
      ambiguous = true;
    }
  }
  return ambiguous ? undefined : best?.item;
}
