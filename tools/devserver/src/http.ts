// Request and answer helpers of the development back end: the error body, JSON answers,
// bounded body reading and a small path router. Every answer outside 200..299 carries
// {"error": {code, message, correlation_id, details?}}.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { SessionRecord } from './state.ts';

export const MAX_BODY_BYTES = 64 * 1024;

export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details?: unknown,
  ) {
    super(message);
  }
}

export const fail = (status: number, code: string, message: string, details?: unknown): never => {
  throw new ApiFailure(status, code, message, details);
};

export interface Answer {
  status: number;
  body?: unknown; // JSON value; absent for 204
  headers?: Record<string, string | string[]>;
}

export const ok = (body: unknown, status = 200, headers?: Record<string, string | string[]>): Answer => ({
  status,
  body,
  ...(headers ? { headers } : {}),
});

export function errorBody(code: string, message: string, details?: unknown) {
  return {
    error: { code, message, correlation_id: randomUUID(), ...(details === undefined ? {} : { details }) },
  };
}

export function sendJson(res: ServerResponse, answer: Answer): void {
  const headers: Record<string, string | string[]> = { ...(answer.headers ?? {}) };
  if (answer.body === undefined) {
    res.writeHead(answer.status, headers);
    res.end();
    return;
  }
  const text = JSON.stringify(answer.body);
  headers['content-type'] = 'application/json; charset=utf-8';
  headers['content-length'] = String(Buffer.byteLength(text));
  res.writeHead(answer.status, headers);
  res.end(text);
}

// Reads the whole body, refusing one over the limit without keeping it.
export async function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > limit) fail(413, 'PAYLOAD_TOO_LARGE', `body exceeds ${limit} bytes`);
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

export type Params = Record<string, string>;

export interface RequestContext {
  method: string;
  path: string; // below /api, without the query
  query: URLSearchParams;
  params: Params;
  headers: IncomingMessage['headers'];
  body: unknown; // parsed JSON, or undefined without a body
  userId: string | null; // the signed-in owner, from the session cookie
  session: SessionRecord | null; // that session
  now: () => Date;
}

export type Handler = (ctx: RequestContext) => Answer | Promise<Answer>;

export interface Route {
  method: string;
  pattern: string; // "/v1/branches/:branchId/devices"
  public?: boolean; // answers without a session
  owner?: boolean; // the owner's own: refused to a session that a terminal has locked
  handler: Handler;
}

export function matchRoute(routes: readonly Route[], method: string, path: string): { route: Route; params: Params } | null {
  const parts = path.split('/');
  let pathMatched = false;
  for (const route of routes) {
    const pattern = route.pattern.split('/');
    if (pattern.length !== parts.length) continue;
    const params: Params = {};
    let matched = true;
    for (let i = 0; i < pattern.length; i += 1) {
      const want = pattern[i] ?? '';
      const got = parts[i] ?? '';
      if (want.startsWith(':')) {
        if (got === '') { matched = false; break; }
        params[want.slice(1)] = decodeURIComponent(got);
      } else if (want !== got) {
        matched = false;
        break;
      }
    }
    if (!matched) continue;
    pathMatched = true;
    if (route.method === method) return { route, params };
  }
  if (pathMatched) fail(405, 'NOT_FOUND', `method ${method} not allowed here`);
  return null;
}

// Cookie header -> map of name to value.
export function parseCookies(header: string | undefined): Map<string, string> {
  const out = new Map<string, string>();
  for (const part of (header ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq <= 0) continue;
    out.set(part.slice(0, eq).trim(), part.slice(eq + 1).trim());
  }
  return out;
}
