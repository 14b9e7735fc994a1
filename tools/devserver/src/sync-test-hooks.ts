// The outbox's test hook: a push whose answer is lost after the back end applied it.
//
//   POST /__test/sync/apply-then-drop {times?}   the next `times` (default 1) sync pushes are
//                                                applied as usual, then the connection is closed
//                                                without an answer
//   POST /__test/reset                           also disarms it
//
// The terminal must then settle those commands by lookup, never apply them twice.
import type { RequestListener, ServerResponse } from 'node:http';
import type { DevServer } from './server.ts';

const ARM = '/__test/sync/apply-then-drop';
const RESET = '/__test/reset';
const PUSH = /^\/api\/v1\/branches\/[^/]+\/sync\/push$/;

async function readJson(req: Parameters<RequestListener>[0]): Promise<Record<string, unknown>> {
  const chunks: Buffer[] = [];
  for await (const chunk of req as AsyncIterable<Buffer>) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  const value: unknown = text ? JSON.parse(text) : {};
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

/** A response that lets the handler run to its end and then closes the connection unanswered. */
function dropAfterApplying(res: ServerResponse): ServerResponse {
  return new Proxy(res, {
    get(target, key, receiver) {
      if (key === 'writeHead') return () => receiver;
      if (key === 'end') {
        return () => {
          target.socket?.destroy();
          return receiver;
        };
      }
      const value: unknown = Reflect.get(target, key, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

export function withSyncTestHooks(dev: DevServer): DevServer {
  let armed = 0;
  const inner = dev.handler;
  const handler: RequestListener = (req, res) => {
    const path = new URL(req.url ?? '/', 'https://devserver.invalid').pathname;
    if (req.method === 'POST' && path === ARM) {
      void readJson(req).then(
        (body) => {
          armed = typeof body.times === 'number' && body.times > 0 ? Math.floor(body.times) : 1;
          res.writeHead(204).end();
        },
        () => res.writeHead(400).end(),
      );
      return;
    }
    if (req.method === 'POST' && path === RESET) armed = 0;
    if (armed > 0 && req.method === 'POST' && PUSH.test(path)) {
      armed -= 1;
      inner(req, dropAfterApplying(res));
      return;
    }
    inner(req, res);
  };
  return { ...dev, handler };
}
