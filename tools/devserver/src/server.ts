// The development back end's request handler: /api/* answers the back-end paths the terminal
// uses; /__test/* holds the test hooks (never under /api). Works over node:https (main.ts) and,
// in unit tests, over plain node:http.
import type { IncomingMessage, RequestListener, ServerResponse } from 'node:http';
import {
  ApiFailure, errorBody, fail, matchRoute, parseCookies, readBody, sendJson,
  type Answer, type RequestContext, type Route,
} from './http.ts';
import { authRoutes, SESSION_COOKIE } from './routes/auth.ts';
import { availabilityRoutes } from './routes/availability.ts';
import { deviceRoutes } from './routes/devices.ts';
import { guestRoutes } from './routes/guest.ts';
import { healthRoutes } from './routes/health.ts';
import { orderRoutes } from './routes/orders.ts';
import { paymentRoutes } from './routes/payments.ts';
import { shiftRoutes } from './routes/shifts.ts';
import { staffRoutes } from './routes/staff.ts';
import { syncRoutes } from './routes/sync.ts';
import { tableRoutes } from './routes/tables.ts';
import { tenancyRoutes } from './routes/tenancy.ts';
import { DevState } from './state.ts';
import { testHooks, type Hooks } from './test-hooks.ts';

export interface LoggedRequest {
  method: string;
  path: string; // below /api, query included
  accept: string | null;
  client: string | null; // X-Morvat-Client
  origin: string | null;
  content_type: string | null;
  cookie_names: string[]; // names only: the values are secrets
  header_names: string[];
  body_bytes: number;
}

export interface DevServerOptions {
  // Origins allowed on POST, PUT and DELETE; when empty, any https origin.
  allowedOrigins?: readonly string[];
}

export interface DevServer {
  state: DevState;
  hooks: Hooks;
  log: LoggedRequest[];
  handler: RequestListener;
}

export function createDevServer(options: DevServerOptions = {}): DevServer {
  const state = new DevState();
  const log: LoggedRequest[] = [];
  const routes: Route[] = [
    ...healthRoutes,
    ...authRoutes(state),
    ...tenancyRoutes(state),
    ...deviceRoutes(state),
    ...staffRoutes(state),
    ...orderRoutes(state),
    ...paymentRoutes(state),
    ...shiftRoutes(state),
    ...tableRoutes(state),
    ...availabilityRoutes(state),
    ...guestRoutes(state),
    ...syncRoutes(state),
  ];
  const hooks = testHooks(state, log);

  const handleApi = async (req: IncomingMessage, path: string, query: URLSearchParams): Promise<Answer> => {
    const method = req.method ?? 'GET';
    const body = await readBody(req);
    const cookies = parseCookies(req.headers.cookie);
    log.push({
      method,
      path: req.url?.slice('/api'.length) ?? '',
      accept: req.headers.accept ?? null,
      client: header(req, 'x-morvat-client'),
      origin: header(req, 'origin'),
      content_type: header(req, 'content-type'),
      cookie_names: [...cookies.keys()],
      header_names: Object.keys(req.headers),
      body_bytes: body.length,
    });

    const found = matchRoute(routes, method, path);
    if (!found) return fail(404, 'NOT_FOUND', `no route for ${method} ${path}`);
    if (method !== 'GET') {
      const origin = header(req, 'origin');
      const allowed = options.allowedOrigins ?? [];
      if (!origin || (allowed.length > 0 ? !allowed.includes(origin) : !origin.startsWith('https://'))) {
        fail(403, 'ORIGIN_REJECTED', 'origin not allowed');
      }
    }
    let parsed: unknown;
    if (body.length > 0) {
      if (!(header(req, 'content-type') ?? '').toLowerCase().startsWith('application/json')) {
        fail(415, 'UNSUPPORTED_MEDIA_TYPE', 'expected application/json');
      }
      try {
        parsed = JSON.parse(body.toString('utf8'));
      } catch {
        fail(400, 'VALIDATION_FAILED', 'body is not JSON');
      }
    }
    const token = cookies.get(SESSION_COOKIE);
    const session = token ? state.sessions.get(token) ?? null : null;
    if (!found.route.public && !session) fail(401, 'UNAUTHENTICATED', 'sign in first');
    if (found.route.owner && session?.pos) fail(403, 'FORBIDDEN', 'this session is locked to a terminal; sign in again');
    const ctx: RequestContext = {
      method, path, query, params: found.params, headers: req.headers, body: parsed,
      userId: session?.userId ?? null, session, now: () => state.now(),
    };
    return found.route.handler(ctx);
  };

  const handler: RequestListener = (req, res) => {
    void (async () => {
      res.setHeader('date', state.now().toUTCString());
      const url = new URL(req.url ?? '/', 'https://devserver.invalid');
      try {
        if (url.pathname.startsWith('/__test/')) {
          sendJson(res, await hooks.handle(req, url.pathname.slice('/__test'.length), await readBody(req)));
          return;
        }
        if (!url.pathname.startsWith('/api/')) return sendJson(res, { status: 404, body: errorBody('NOT_FOUND', 'not found') });
        const path = url.pathname.slice('/api'.length);
        const next = await hooks.takeNext(req, path);
        if (next?.apply_then_drop) {
          // Applied as usual, then the connection is closed without an answer, or with after_head
          // "drop" once the answer's head is out: a browser sends a request again by itself when
          // a reused or preconnected connection closes before any answer, never after a head.
          const answer = await handleApi(req, path, url.searchParams).catch(() => undefined);
          if (next.after_head === 'drop' && answer) {
            res.writeHead(answer.status, { 'content-type': 'application/json; charset=utf-8' });
            res.flushHeaders();
            setTimeout(() => req.socket.destroy(), 50);
            return;
          }
          req.socket.destroy();
          return;
        }
        if (next && !next.apply) return await hooks.play(next, req, res);
        sendJson(res, await handleApi(req, path, url.searchParams));
      } catch (e) {
        sendFailure(res, e);
      }
    })();
  };
  return { state, hooks, log, handler };
}

function header(req: IncomingMessage, name: string): string | null {
  const v = req.headers[name];
  return Array.isArray(v) ? v[0] ?? null : v ?? null;
}

function sendFailure(res: ServerResponse, e: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  if (e instanceof ApiFailure) {
    sendJson(res, { status: e.status, body: errorBody(e.code, e.message, e.details) });
  } else {
    console.error('[devserver] handler failed:', e);
    sendJson(res, { status: 500, body: errorBody('INTERNAL', 'internal error') });
  }
}
