// For tests in this process: the development back end on a free loopback port over plain HTTP,
// started before the file's tests, reset to its seed before each test and stopped after them.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { createDevServer, type DevServer, type DevServerOptions } from './server.ts';

export interface LoopbackDevServer {
  dev: DevServer;
  /** http://127.0.0.1:{port} */
  base: string;
}

/** Registers the hooks; the returned object is filled in once the server listens. */
export function useLoopbackDevServer(options: DevServerOptions = {}): LoopbackDevServer {
  const current = {} as LoopbackDevServer;
  let server: Server;
  beforeAll(async () => {
    current.dev = createDevServer(options);
    server = createServer(current.dev.handler);
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    current.base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));
  beforeEach(async () => {
    await fetch(`${current.base}/__test/reset`, { method: 'POST' });
  });
  return current;
}
