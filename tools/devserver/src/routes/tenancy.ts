// The owner's cafés and branches, and the branch snapshot the POS starts with.
import { PERMISSION_KEYS } from '@morvat/domain/permissions';
import { fail, ok, type Route } from '../http.ts';
import type { DevState } from '../state.ts';
import { catalogDto } from './catalog.ts';

// The owner holds every permission.
export const OWNER_PERMISSIONS = PERMISSION_KEYS;

export function cafeDto(state: DevState) {
  const { cafe } = state.seed;
  return { id: cafe.id, name: cafe.name, role: 'owner', created_at: cafe.created_at };
}

export function branchDto(state: DevState) {
  const { branch, cafe } = state.seed;
  return {
    id: branch.id,
    public_code: branch.public_code,
    cafe_id: cafe.id,
    version: 1,
    timezone: 'Africa/Cairo',
    currency: 'EGP',
    locale: 'ar-EG',
    settings: branch.settings,
    table_calls_enabled: branch.table_calls_enabled,
    qr_ordering_enabled: branch.qr_ordering_enabled,
    created_at: branch.created_at,
    updated_at: branch.created_at,
  };
}

// The branch of the fixture, by id; another id is NOT_FOUND, as for another tenant's branch.
export function requireBranch(state: DevState, branchId: string): void {
  if (branchId.toLowerCase() !== state.seed.branch.id) fail(404, 'NOT_FOUND', 'branch not found');
}

export function tenancyRoutes(state: DevState): Route[] {
  const stamp = state.seed.branch.created_at;
  return [
    { method: 'GET', pattern: '/v1/cafes', handler: () => ok({ cafes: [cafeDto(state)] }) },
    {
      method: 'GET',
      pattern: '/v1/cafes/:cafeId/branches',
      handler: ({ params }) => {
        if (params.cafeId !== state.seed.cafe.id) fail(404, 'NOT_FOUND', 'café not found');
        return ok({ branches: [branchDto(state)] });
      },
    },
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/bootstrap',
      handler: ({ params }) => {
        requireBranch(state, params.branchId ?? '');
        const { branch, cafe, zones, tables } = state.seed;
        return ok({
          branch: branchDto(state),
          catalog: catalogDto(state),
          zones: zones.map((z) => ({
            id: z.id, branch_id: branch.id, cafe_id: cafe.id, name: z.name, sort_order: z.sort_order,
            active: true, version: 1, created_at: stamp, updated_at: stamp,
          })),
          tables: tables.map((t, i) => ({
            id: t.id, branch_id: branch.id, cafe_id: cafe.id, zone_id: zones[t.zone]?.id ?? null,
            label: t.label, seats: t.seats, sort_order: i, active: true, version: 1,
            created_at: stamp, updated_at: stamp,
          })),
          permissions: OWNER_PERMISSIONS,
        });
      },
    },
  ];
}
