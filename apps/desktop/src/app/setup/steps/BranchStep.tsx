import { useCopy } from '../../../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { EmptyState } from '@morvat/web/components/EmptyState';
import type { StepProps } from './step-props';

export function BranchStep({ deps, wizard, dispatch }: StepProps) {
  const { t } = useCopy();
  if (wizard.branches.length === 0) {
    return (
      <EmptyState
        title={t.branchEmpty}
        body={t.branchEmptyBody}
        action={
          <Button
            onClick={() =>
              deps.ipc.invoke('open_web', { target: 'home' }).catch(() => console.error('[shell] open_web failed'))
            }
          >
            {t.openWeb}
          </Button>
        }
      />
    );
  }
  return (
    <ul className="native-list">
      {wizard.branches.map((branch) => (
        <li key={branch.branchId}>
          <div>
            <strong>
              <bdi>{branch.branchName}</bdi>
            </strong>
            <small>
              <bdi>{branch.cafeName}</bdi>
            </small>
          </div>
          <Button onClick={() => dispatch({ type: 'branch_chosen', branch })}>{t.choose}</Button>
        </li>
      ))}
    </ul>
  );
}
