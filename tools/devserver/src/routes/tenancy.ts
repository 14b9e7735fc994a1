// The owner's cafés and branches, and the branch snapshot the POS starts with.
import { createHash } from 'node:crypto';
import { permissionsOf } from '../access.ts';
import { fail, ok, type Answer, type Route } from '../http.ts';
import type { DevState } from '../state.ts';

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
    // The switches as they stand now (a test hook turns them).
    table_calls_enabled: state.guest.features.table_calls_enabled,
    qr_ordering_enabled: state.guest.features.qr_ordering_enabled,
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
    { method: 'GET', pattern: '/v1/cafes', owner: true, handler: () => ok({ cafes: [cafeDto(state)] }) },
    {
      method: 'GET',
      pattern: '/v1/cafes/:cafeId/branches',
      owner: true,
      handler: ({ params }) => {
        if (params.cafeId !== state.seed.cafe.id) fail(404, 'NOT_FOUND', 'café not found');
        return ok({ branches: [branchDto(state)] });
      },
    },
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/bootstrap',
      handler: ({ params, headers, session }) => {
        requireBranch(state, params.branchId ?? '');
        const { branch, cafe, zones, tables } = state.seed;
        return conditional(headers['if-none-match'], {
          branch: branchDto(state),
          catalog: state.catalog,
          zones: zones.map((z) => ({
            id: z.id, branch_id: branch.id, cafe_id: cafe.id, name: z.name, sort_order: z.sort_order,
            active: true, version: 1, created_at: stamp, updated_at: stamp,
          })),
          tables: tables.map((t, i) => ({
            id: t.id, branch_id: branch.id, cafe_id: cafe.id, zone_id: zones[t.zone]?.id ?? null,
            label: t.label, seats: t.seats, sort_order: i, active: true, version: 1,
            created_at: stamp, updated_at: stamp,
          })),
          // What the acting user holds: the unlocked staff member's, the owner's, or none.
          permissions: permissionsOf(state, session),
        });
      },
    },
  ];
}

// A GET answer with an entity tag: the tag is the hash of the JSON text (of `tagged`, what the tag
// stands for, when only part of the body counts), and an If-None-Match that names it (or "*")
// gets 304 without a body.
export function conditional(ifNoneMatch: string | string[] | undefined, body: unknown, tagged: unknown = body): Answer {
  const etag = `"${createHash('sha256').update(JSON.stringify(tagged)).digest('base64url').slice(0, 27)}"`;
  const asked = (Array.isArray(ifNoneMatch) ? ifNoneMatch.join(',') : ifNoneMatch ?? '')
    .split(',')
    .map((tag) => tag.trim().replace(/^W\//, ''));
  if (asked.includes(etag) || asked.includes('*')) return { status: 304, headers: { etag } };
  return ok(body, 200, { etag });
}
