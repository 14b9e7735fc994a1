import { BranchRefContext, type BranchRef } from '../lib/branch-ref.ts';
import { PosPage } from '../pages/pos/PosPage.tsx';
import { PosReadyContext } from '../pages/pos/pos-ready.ts';

export interface PosWorkspaceProps {
  branch: BranchRef;
  onReady?: () => void;
}

/**
 * The cashier workspace for a branch the host already knows (a shell gives it from its activation,
 * never from a URL). Keeps no state of its own; it must sit under a router that owns "/login" and
 * "/branches/…", the two places the POS links to.
 */
export function PosWorkspace({ branch, onReady }: PosWorkspaceProps) {
  return (
    <BranchRefContext.Provider value={branch}>
      <PosReadyContext.Provider value={onReady ?? null}>
        <PosPage />
      </PosReadyContext.Provider>
    </BranchRefContext.Provider>
  );
}
