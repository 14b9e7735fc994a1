// Test hooks of the development back end, under /__test/ only:
//   POST /__test/reset                 the seed state again, an empty request log, no scripted answers
//   GET  /__test/requests              the log of /api requests (cookie names, never values)
//   POST /__test/next {…}              scripts the answers of the next /api requests (see NextAnswer)
//   POST /__test/clock {shift_ms}      shifts the server's clock (the Date header and every stamp)
import type { IncomingMessage, ServerResponse } from 'node:http';
import { errorBody, fail, type Answer } from './http.ts';
import type { LoggedRequest } from './server.ts';
import type { DevState } from './state.ts';

// One scripted answer, used in place of the real one by the next /api request.
export interface NextAnswer {
  delay_ms?: number; // wait before answering
  drop?: boolean; // close the connection without an answer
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
  interceptNext(req: IncomingMessage, res: ServerResponse): Promise<boolean>;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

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
        default:
          return fail(404, 'NOT_FOUND', `no test hook ${route}`);
      }
    },

    // Answers the request from the script when one is queued; the request is logged first.
    async interceptNext(req, res) {
      const next = queue[0];
      if (!next) return false;
      if ((next.times ?? 1) <= 1) queue.shift();
      else next.times = (next.times ?? 1) - 1;
      log.push({
        method: req.method ?? '', path: req.url?.slice('/api'.length) ?? '', accept: null, client: null,
        origin: null, content_type: null, cookie_names: [], header_names: Object.keys(req.headers), body_bytes: 0,
      });
      req.resume();
      if (next.delay_ms) await sleep(next.delay_ms);
      if (next.drop) {
        req.socket.destroy();
        return true;
      }
      const status = next.status ?? 500;
      const headers: Record<string, string | string[]> = { ...(next.headers ?? {}) };
      if (next.status === undefined && next.body === undefined) {
        const text = JSON.stringify(errorBody('INTERNAL', 'scripted failure'));
        headers['content-type'] = 'application/json';
        res.writeHead(status, headers);
        res.end(text);
        return true;
      }
      res.writeHead(status, headers);
      if (next.after_head) {
        res.flushHeaders();
        if (next.after_head === 'drop') setTimeout(() => req.socket.destroy(), 50);
        // 'stall': the answer never goes on; the client ends the exchange.
        return true;
      }
      if (next.body_bytes !== undefined) {
        const chunk = Buffer.alloc(next.chunk_bytes ?? 64 * 1024, 'x');
        let left = next.body_bytes;
        while (left > 0) {
          if (next.chunk_delay_ms) await sleep(next.chunk_delay_ms);
          const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
          left -= piece.length;
          if (!res.write(piece)) await new Promise((r) => res.once('drain', r));
          if (res.destroyed) return true;
        }
        res.end();
        return true;
      }
      res.end(next.body ?? '');
      return true;
    },
  };
}
