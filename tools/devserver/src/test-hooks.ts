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
//   POST /__test/receipts {held}       while held, no receipt is issued yet: its GET answers 404
//   POST /__test/branch {table_calls_enabled?, qr_ordering_enabled?}
//                                      turns the branch's guest switches
//   POST /__test/guest/call {table_id, kind, expires_in_ms?}
//                                      a guest's call from a table (15 minutes unless given)
//   POST /__test/guest/request {table_id, items, expires_in_ms?}
//                                      a guest's order request (10 minutes unless given)
//   POST /__test/guest/forbid {on}     the guest activity read answers 403 while on
//   GET  /__test/sessions              every session cookie value issued since start, resets too
//   GET  /__test/state                 orders, commands in arrival order, pushes, settlements,
//                                      receipts, print attempts, shifts, operations and table sessions
//   POST /__test/devices/{id}/revoke   the owner revokes that device
//   POST /__test/devices {count}       adds that many active secondary devices of the branch, each
//                                      with a key of its own, newer than every device before
import type { IncomingMessage, ServerResponse } from 'node:http';
import { GUEST_ORDER_MAX_LINES, GuestOrderItem, TableCallKindSchema } from '@morvat/domain/contracts/guest-table';
import { SyncResolutionSchema } from '@morvat/domain/contracts/sync';
import { newCall, newRequest } from './guest.ts';
import { errorBody, fail, matchRoute, type Answer } from './http.ts';
import { changeCatalog, generatedCatalog, type CatalogChange } from './menu.ts';
import { addKeyedDevices, deviceDto, revokeDevice } from './routes/devices.ts';
import { invalid } from './validate.ts';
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
  after_head?: 'stall' | 'drop'; // after the head: send nothing more, or close (with apply_then_drop: 'drop' only)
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

// The fields of the guest hooks. A table id need not be one of the branch's (a call from a table
// the terminal does not know); items follow the guests' own rules.
function guestHookFields(body: Record<string, unknown>): { tableId: string; expiresInMs: number | undefined } {
  const tableId = typeof body.table_id === 'string' && body.table_id !== '' ? body.table_id : invalid('table_id', 'Expected a table id');
  const expires = body.expires_in_ms;
  if (expires !== undefined && !Number.isInteger(expires)) invalid('expires_in_ms', 'Expected whole milliseconds');
  return { tableId, expiresInMs: expires as number | undefined };
}

function guestItems(value: unknown): GuestOrderItem[] {
  if (!Array.isArray(value) || value.length < 1 || value.length > GUEST_ORDER_MAX_LINES) {
    return invalid('items', `Expected 1 to ${GUEST_ORDER_MAX_LINES} items`);
  }
  return value.map((item, i) => {
    const parsed = GuestOrderItem.safeParse(item);
    return parsed.success ? parsed.data : invalid(`items.${i}`, parsed.error.issues[0]?.message ?? 'invalid item');
  });
}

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
      const revoke = /^POST \/devices\/([^/]+)\/revoke$/.exec(route);
      if (revoke) return { status: 200, body: { device: deviceDto(revokeDevice(state, decodeURIComponent(revoke[1] ?? ''), state.now())) } };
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
        case 'POST /receipts':
          state.receiptsHeld = body.held === true;
          return { status: 204 };
        case 'POST /devices': {
          const count = body.count;
          if (typeof count !== 'number' || !Number.isInteger(count) || count < 1 || count > 100) {
            return fail(422, 'VALIDATION_FAILED', 'count must be 1 to 100');
          }
          return { status: 200, body: { devices: addKeyedDevices(state, count, state.now()).map(deviceDto) } };
        }
        case 'POST /branch': {
          const { features } = state.guest;
          for (const key of ['table_calls_enabled', 'qr_ordering_enabled'] as const) {
            if (typeof body[key] === 'boolean') features[key] = body[key];
          }
          return { status: 200, body: features };
        }
        case 'POST /guest/call': {
          const { tableId, expiresInMs } = guestHookFields(body);
          const kind = TableCallKindSchema.safeParse(body.kind);
          if (!kind.success) return invalid('kind', 'Expected "waiter" or "bill"');
          return { status: 201, body: { call: newCall(state, tableId, kind.data, state.now(), expiresInMs) } };
        }
        case 'POST /guest/request': {
          const { tableId, expiresInMs } = guestHookFields(body);
          const request = newRequest(state, tableId, guestItems(body.items), state.now(), expiresInMs);
          return { status: 201, body: { request } };
        }
        case 'POST /guest/forbid':
          state.guest.forbidden = body.on === true;
          return { status: 204 };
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
