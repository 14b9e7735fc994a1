// Stopping and bringing back a product or an extra (modifier option) from the POS. Each change
// raises the catalogue's version, so the branch snapshot's entity tag changes with it.
import { SetAvailabilityCommand } from '@morvat/domain/contracts/catalog';
import { requireActor, requirePermission } from '../access.ts';
import { runOnlineCommand } from '../commands.ts';
import type { Route } from '../http.ts';
import { changeCatalog } from '../menu.ts';
import type { DevState } from '../state.ts';
import { parseWith } from '../validate.ts';

type Kind = 'product' | 'option';

function availabilityRoute(state: DevState, kind: Kind, pattern: string): Route {
  return {
    method: 'POST',
    pattern,
    handler: (ctx) => {
      const id = (ctx.params.id ?? '').toLowerCase();
      const command = parseWith(SetAvailabilityCommand, ctx.body);
      return runOnlineCommand(
        state,
        {
          scope: 'availability', commandId: command.command_id.toLowerCase(), commandType: `${kind}.availability`,
          aggregateId: id, deviceId: null, fingerprint: { kind, id, ...command },
        },
        () => {
          requirePermission(requireActor(state, ctx.session), 'menu.availability');
          changeCatalog(state.catalog, kind === 'product' ? { product_id: id, available: command.available } : { option_id: id, available: command.available });
          return { status: 200, body: { id, available: command.available } };
        },
      );
    },
  };
}

export function availabilityRoutes(state: DevState): Route[] {
  return [
    availabilityRoute(state, 'product', '/v1/products/:id/availability'),
    availabilityRoute(state, 'option', '/v1/modifier-options/:id/availability'),
  ];
}
