import { beforeEach, describe, expect, it } from 'vitest';
import {
  BRANCH_REFS_STORAGE_KEY,
  branchPath,
  isBranchCode,
  readBranchPairs,
  rememberBranchRef,
} from './branch-ref';

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const code = (n: number) => `br${String(n).padStart(8, '0')}`;

describe('branch references', () => {
  beforeEach(() => localStorage.clear());

  it('writes nothing for a pair it already holds', () => {
    rememberBranchRef(code(1), uuid(1));
    const writes: string[] = [];
    const spy = { ...localStorage, getItem: (k: string) => localStorage.getItem(k), setItem: (k: string) => writes.push(k) };
    rememberBranchRef(code(1), uuid(1), spy as unknown as Storage);
    expect(writes).toEqual([]);
  });

  it('keeps the newest twenty pairs, a re-mapped code moving to the end', () => {
    for (let i = 1; i <= 21; i++) rememberBranchRef(code(i), uuid(i));
    let pairs = readBranchPairs();
    expect(pairs).toHaveLength(20);
    expect(pairs[0]).toEqual([code(2), uuid(2)]);
    rememberBranchRef(code(2), uuid(99));
    pairs = readBranchPairs();
    expect(pairs.at(-1)).toEqual([code(2), uuid(99)]);
    expect(pairs.filter(([c]) => c === code(2))).toHaveLength(1);
  });

  it.each([
    ['an array', '[1,2]'],
    ['invalid JSON', '{nope'],
    ['a pair whose value is not a UUID', JSON.stringify({ [code(5)]: 'not-a-uuid' })],
  ])('ignores stored junk (%s) and replaces it with well-formed pairs', (_, junk) => {
    localStorage.setItem(BRANCH_REFS_STORAGE_KEY, junk);
    expect(readBranchPairs()).toEqual([]);
    rememberBranchRef(code(1), uuid(1));
    expect(JSON.parse(localStorage.getItem(BRANCH_REFS_STORAGE_KEY)!)).toEqual({ [code(1)]: uuid(1) });
  });

  it('forms paths and tells codes from other texts', () => {
    expect(branchPath('abc0123456')).toBe('/branches/abc0123456');
    expect(branchPath('abc0123456', 'pos')).toBe('/branches/abc0123456/pos');
    expect(isBranchCode('abc0123456')).toBe(true);
    expect(isBranchCode('abcil01234')).toBe(false); // i and l are never used
    expect(isBranchCode(uuid(1))).toBe(false);
  });
});
