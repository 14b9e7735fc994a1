// The branch's open table checks. Opening and closing them comes with the floor plan; until
// then there are none, and no order names one.
import { ok, type Route } from '../http.ts';
import type { DevState } from '../state.ts';
import { requireBranch } from './tenancy.ts';

export function tableRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/table-sessions',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        return ok({ table_sessions: [] });
      },
    },
  ];
}
