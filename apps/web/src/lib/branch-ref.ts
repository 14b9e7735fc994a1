/**
 * Branch references: every API call takes the branch UUID; app links name the branch by its
 * public code. The page remembers which code belongs to which UUID, as a convenience only: the
 * back end authorises every call on the UUID, so nothing read back here is trusted beyond a
 * well-formed pair.
 */
import { createContext, useContext } from 'react';
import { isUuid } from '@morvat/domain/contracts/common';
import { BRANCH_PUBLIC_CODE_PATTERN } from '@morvat/domain/contracts/tenancy';
import { pageStorage } from './page-storage.ts';

/** The branch the POS works in: its UUID for API calls, its public code (or the UUID) for links. */
export interface BranchRef {
  branchId: string;
  ref: string;
}

export const BranchRefContext = createContext<BranchRef | null>(null);

export function useBranchRef(): BranchRef {
  const branch = useContext(BranchRefContext);
  if (branch === null) throw new Error('useBranchRef must be used under <BranchRefRoute>');
  return branch;
}

export const BRANCH_REFS_STORAGE_KEY = 'morvat.branch-refs';
export const MAX_PAIRS = 20;

export const isBranchUuid = (ref: string): boolean => isUuid(ref);
export const isBranchCode = (ref: string): boolean => BRANCH_PUBLIC_CODE_PATTERN.test(ref);

export function branchPath(ref: string, page?: 'pos'): string {
  return page === 'pos' ? `/branches/${ref}/pos` : `/branches/${ref}`;
}

/** The stored pairs, oldest first; anything malformed is dropped, never trusted. */
export function readBranchPairs(storage: Storage | null = pageStorage()): Array<[string, string]> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage?.getItem(BRANCH_REFS_STORAGE_KEY) ?? '{}');
  } catch {
    return [];
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return [];
  return Object.entries(parsed as Record<string, unknown>).filter(
    (pair): pair is [string, string] =>
      isBranchCode(pair[0]) && typeof pair[1] === 'string' && isUuid(pair[1]),
  );
}

/**
 * Records that `publicCode` names `branchId`: the pair moves to the end (most recent), at most
 * MAX_PAIRS are kept, and an unchanged pair writes nothing. Storage failures are ignored.
 */
export function rememberBranchRef(
  publicCode: string,
  branchId: string,
  storage: Storage | null = pageStorage(),
): void {
  if (!isBranchCode(publicCode) || !isUuid(branchId)) return;
  const pairs = readBranchPairs(storage);
  if (pairs.some(([code, id]) => code === publicCode && id === branchId)) return;
  const kept = pairs.filter(([code]) => code !== publicCode);
  kept.push([publicCode, branchId]);
  try {
    storage?.setItem(BRANCH_REFS_STORAGE_KEY, JSON.stringify(Object.fromEntries(kept.slice(-MAX_PAIRS))));
  } catch {
    // Blocked or full storage: the code still resolves online.
  }
}
