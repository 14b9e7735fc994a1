// For tests: the web POS's browser host and the development back end on one loopback origin over
// plain HTTP (http://127.0.0.1 is a secure context, so the page has Web Crypto and IndexedDB).
// "/api/" and "/__test/" go to the back end; any other path is a file of the given folders, else
// the host page (index.html), so that the page's own routes load on a reload.
//
// The back end marks its session cookie Secure, which is right for its https origin; on this
// http origin the listener drops that attribute, so the browser keeps the cookie as it would there.
import { createReadStream, statSync } from 'node:fs';
import { createServer, type IncomingMessage, type OutgoingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, resolve, sep } from 'node:path';
import { createDevServer, type DevServer } from './server.ts';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
};

export interface WebHost {
  dev: DevServer;
  /** http://127.0.0.1:{port} */
  origin: string;
  close(): Promise<void>;
}

/** The file under one of `roots` that the path names, or null (never a path outside them). */
function fileFor(roots: readonly string[], pathname: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  for (const root of roots) {
    const base = resolve(root);
    const file = resolve(base, `.${decoded}`);
    if (!file.startsWith(base + sep)) continue;
    try {
      if (statSync(file).isFile()) return file;
    } catch {
      // not in this folder
    }
  }
  return null;
}

function withoutSecure(headers: OutgoingHttpHeaders): void {
  const cookies = headers['set-cookie'];
  if (cookies === undefined) return;
  const list = Array.isArray(cookies) ? cookies : [String(cookies)];
  headers['set-cookie'] = list.map((cookie) => cookie.replace(/;\s*Secure(?=;|$)/gi, ''));
}

/**
 * Hands the request to the back end with the cookie rewrite in place. Every answer closes its
 * connection: Chromium silently sends a request again when a kept-alive connection closes without
 * an answer, so a dropped answer (a test hook) would otherwise never reach the page.
 */
function toBackEnd(dev: DevServer, req: IncomingMessage, res: ServerResponse): void {
  res.setHeader('connection', 'close');
  const writeHead = res.writeHead.bind(res) as (status: number, headers?: OutgoingHttpHeaders) => ServerResponse;
  res.writeHead = ((status: number, headers?: OutgoingHttpHeaders) => {
    if (headers) withoutSecure(headers);
    return writeHead(status, headers);
  }) as ServerResponse['writeHead'];
  dev.handler(req, res);
}

/** Listens on a free loopback port; `roots` are the built host page's folder, then public files. */
export async function startWebHost(roots: readonly string[]): Promise<WebHost> {
  // POST, PUT and DELETE must come from this origin, known once listening.
  const allowedOrigins: string[] = [];
  const dev = createDevServer({ allowedOrigins });
  const page = fileFor(roots, '/index.html');
  if (page === null) throw new Error(`no index.html in ${roots.join(', ')}`);
  const server: Server = createServer((req, res) => {
    const { pathname } = new URL(req.url ?? '/', 'http://host.invalid');
    if (pathname.startsWith('/api/') || pathname.startsWith('/__test/')) {
      toBackEnd(dev, req, res);
      return;
    }
    const file = fileFor(roots, pathname) ?? page;
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  allowedOrigins.push(origin);
  return {
    dev,
    origin,
    close: () =>
      new Promise<void>((done) => {
        server.close(() => done());
        server.closeAllConnections();
      }),
  };
}
