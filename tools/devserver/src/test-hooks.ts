// Test hooks of the development back end, under /__test/ only:
//   POST /__test/reset                 the seed state again, an empty request log, no scripted answers
//   GET  /__test/requests              the log of /api requests (cookie names, never values)
//   POST /__test/next {…}              scripts the answer of a next /api request (see NextAnswer)
//   POST /__test/clock {shift_ms}      shifts the server's clock (the Date header and every stamp)
//   POST /__test/catalog {…}           changes the menu: a variant's or option's price_minor, a
//                                      product's or option's available (see CatalogChange)
//   POST /__test/menu {products}       replaces the menu by that many generated products
//   POST /__test/grants {ttl_ms}       the lifetime of offline grants issued from now on
//   POST /__test/sync/resolve {command_id, device_id, resolution}
//                                      the owner's decision on a refused pushed operation
//   POST /__test/sync/apply-then-drop {times?}
//                                      the next sync pushes are applied, then left unanswered
//   GET  /__test/sessions              every session cookie value issued since start, resets too
//   GET  /__test/state                 orders, commands in arrival order, pushes, settlements,
//                                      receipts, print attempts, shifts, operations and table sessions
import type { IncomingMessage, ServerResponse } from 'node:http';
import { SyncResolutionSchema } from '@morvat/domain/contracts/sync';
import { errorBody, fail, matchRoute, type Answer } from './http.ts';
import { changeCatalog, generatedCatalog, type CatalogChange } from './menu.ts';
import type { LoggedRequest } from './server.ts';
import type { DevState } from './state.ts';

// One scripted answer, used in place of the real one by a next /api request.
export interface NextAnswer {
  method?: string; // only a request of this method ...
  path?: string; // ... and this path below /api ("/v1/orders/:orderId" matches any order) takes it
  apply?: boolean; // the request is applied and answered as usual, after delay_ms (a slow back end)
  apply_then_drop?: boolean; // the request is applied as usual, then the connection is closed unanswered
  delay_ms?: number; // wait before answering
  drop?: boolean; // close the connection without an answer (nothing applied)
  status?: number; // answer this status ...
  headers?: Record<string, string | string[]>; // ... with these headers ...
  body?: string; // ... and this body,
  body_bytes?: number; // or this many bytes of "x" (sent in chunks, without a length)
  chunk_bytes?: number; // size of those chunks (default 64 KiB)
  chunk_delay_ms?: number; // pause before each chunk (a slow but living answer)
  after_head?: 'stall' | 'drop'; // after the head: send nothing more, or close
  times?: number; // how many requests it serves (default 1)
}

export interface Hooks {
  handle(req: IncomingMessage, path: string, body: Buffer): Promise<Answer>;
  // The scripted answer the request takes, if any (counted and, unless the request is applied
  // and so logged as usual, logged here); waits its delay first.
  takeNext(req: IncomingMessage, path: string): Promise<NextAnswer | null>;
  play(next: NextAnswer, req: IncomingMessage, res: ServerResponse): Promise<void>;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const SYNC_PUSH = '/v1/branches/:branchId/sync/push';

function matches(next: NextAnswer, method: string, path: string): boolean {
  if (next.method !== undefined && next.method.toUpperCase() !== method) return false;
  if (next.path === undefined) return true;
  try {
    return matchRoute([{ method, pattern: next.path, handler: () => ({ status: 204 }) }], method, path) !== null;
  } catch {
    return false;
  }
}

function stateView(state: DevState) {
  return {
    orders: [...state.orders.values()].map((o) => ({ ...o.order, device_id: o.device_id, actor_user_id: o.actor_user_id })),
    commands: state.arrivals,
    pushes: state.pushes,
    settlements: [...state.settlements.values()].map((s) => ({ ...s.settlement, device_id: s.device_id })),
    receipts: [...state.receipts.values()],
    print_attempts: state.printAttempts,
    shifts: [...state.shifts.values()],
    operations: [...state.operations.values()],
    table_sessions: [...state.tableSessions.values()],
  };
}

export function testHooks(state: DevState, log: LoggedRequest[]): Hooks {
  const queue: NextAnswer[] = [];
  return {
    async handle(req, path, raw) {
      const body: Record<string, unknown> = raw.length > 0 ? JSON.parse(raw.toString('utf8')) : {};
      const route = `${req.method} ${path}`;
      switch (route) {
        case 'POST /reset':
          state.reset();
          log.length = 0;
          queue.length = 0;
          return { status: 204 };
        case 'GET /requests':
          return { status: 200, body: { requests: log } };
        case 'POST /next':
          queue.push(body as NextAnswer);
          return { status: 204 };
        case 'POST /clock':
          state.clockShiftMs = typeof body.shift_ms === 'number' ? body.shift_ms : 0;
          return { status: 204 };
        case 'POST /catalog':
          changeCatalog(state.catalog, body as CatalogChange);
          return { status: 200, body: { catalog_version: state.catalog.catalog_version } };
        case 'POST /menu': {
          const count = body.products;
          if (typeof count !== 'number' || !Number.isInteger(count) || count < 1 || count > 5000) {
            return fail(422, 'VALIDATION_FAILED', 'products must be 1 to 5000');
          }
          state.catalog = generatedCatalog(state.seed, count);
          return { status: 200, body: { catalog_version: state.catalog.catalog_version } };
        }
        case 'POST /grants':
          if (typeof body.ttl_ms !== 'number' || body.ttl_ms < 0) return fail(422, 'VALIDATION_FAILED', 'ttl_ms must be a number >= 0');
          state.grantTtlMs = body.ttl_ms;
          return { status: 204 };
        case 'POST /sync/resolve': {
          const resolution = SyncResolutionSchema.safeParse(body.resolution);
          const key = `${String(body.device_id ?? '').toLowerCase()}:${String(body.command_id ?? '').toLowerCase()}`;
          const op = state.operations.get(key);
          if (!op || !resolution.success) return fail(404, 'NOT_FOUND', 'no such operation, or no resolution');
          if (op.status === 'accepted') return fail(409, 'INVALID_ORDER_STATE', 'an accepted operation needs no resolution');
          Object.assign(op, { resolution: resolution.data, resolved_at: state.now().toISOString(), resolved_by: state.seed.owner.id });
          return { status: 200, body: { operation: op } };
        }
        case 'POST /sync/apply-then-drop': {
          const times = typeof body.times === 'number' && body.times > 0 ? Math.floor(body.times) : 1;
          queue.push({ method: 'POST', path: SYNC_PUSH, apply_then_drop: true, times });
          return { status: 204 };
        }
        case 'GET /sessions':
          return { status: 200, body: { issued: state.issuedSessions } };
        case 'GET /state':
          return { status: 200, body: stateView(state) };
        default:
          return fail(404, 'NOT_FOUND', `no test hook ${route}`);
      }
    },

    async takeNext(req, path) {
      const method = req.method ?? '';
      const index = queue.findIndex((n) => matches(n, method, path));
      const next = queue[index];
      if (!next) return null;
      if ((next.times ?? 1) <= 1) queue.splice(index, 1);
      else next.times = (next.times ?? 1) - 1;
      if (!next.apply && !next.apply_then_drop) {
        log.push({
          method, path: req.url?.slice('/api'.length) ?? '', accept: null, client: null,
          origin: null, content_type: null, cookie_names: [], header_names: Object.keys(req.headers), body_bytes: 0,
        });
      }
      if (next.delay_ms) await sleep(next.delay_ms);
      return next;
    },

    async play(next, req, res) {
      req.resume();
      if (next.drop) {
        req.socket.destroy();
        return;
      }
      const status = next.status ?? 500;
      const headers: Record<string, string | string[]> = { ...(next.headers ?? {}) };
      if (next.status === undefined && next.body === undefined) {
        const text = JSON.stringify(errorBody('INTERNAL', 'scripted failure'));
        headers['content-type'] = 'application/json';
        res.writeHead(status, headers);
        res.end(text);
        return;
      }
      res.writeHead(status, headers);
      if (next.after_head) {
        res.flushHeaders();
        if (next.after_head === 'drop') setTimeout(() => req.socket.destroy(), 50);
        // 'stall': the answer never goes on; the client ends the exchange.
        return;
      }
      if (next.body_bytes !== undefined) {
        const chunk = Buffer.alloc(next.chunk_bytes ?? 64 * 1024, 'x');
        let left = next.body_bytes;
        while (left > 0) {
          if (next.chunk_delay_ms) await sleep(next.chunk_delay_ms);
          const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
          left -= piece.length;
          if (!res.write(piece)) await new Promise((r) => res.once('drain', r));
          if (res.destroyed) return;
        }
        res.end();
        return;
      }
      res.end(next.body ?? '');
    },
  };
}
