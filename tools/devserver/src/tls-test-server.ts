// For tests in this process: the development back end over HTTPS on loopback, with the
// certificate made by scripts/make-certs.sh, stopped and restarted on the same port at will
// (a back end that goes away and comes back). No test framework is imported here.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, request, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { DevServer } from './server.ts';

export class TlsTestServer {
  private server: Server | null = null;
  /** The port of the last listen; 0 before the first. */
  port = 0;

  constructor(
    readonly dev: DevServer,
    private readonly certDir: string,
  ) {}

  get origin(): string {
    return `https://127.0.0.1:${this.port}`;
  }

  get listening(): boolean {
    return this.server?.listening ?? false;
  }

  /** Listens on `at` (0: a free port). */
  listen(at = 0): Promise<void> {
    const tls = { key: readFileSync(join(this.certDir, 'server.key')), cert: readFileSync(join(this.certDir, 'server.pem')) };
    return new Promise((done) => {
      const server = createServer(tls, this.dev.handler);
      this.server = server;
      server.listen(at, '127.0.0.1', () => {
        this.port = (server.address() as AddressInfo).port;
        done();
      });
    });
  }

  /**
   * Stops listening and cuts every open connection. In the end-to-end suites (MORVAT_E2E_ARTIFACTS
   * set) it first leaves the session cookie values it issued for the secret scan.
   */
  stop(): Promise<void> {
    const artifacts = process.env.MORVAT_E2E_ARTIFACTS;
    if (artifacts) {
      const dir = join(artifacts, 'known-secrets');
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, `sessions-${process.pid}-${this.port}.json`), JSON.stringify({ issued: this.dev.state.issuedSessions }));
    }
    const server = this.server;
    if (!server?.listening) return Promise.resolve();
    return new Promise((done) => {
      server.close(() => done());
      server.closeAllConnections();
    });
  }

  /**
   * POSTs a JSON body to a test hook; answers the status. Each on a fresh connection: a kept-alive
   * one may be closed by the server's idle time-out just as it is reused.
   */
  hook(path: string, body: unknown): Promise<number> {
    return new Promise((done, fail) => {
      const options = { method: 'POST', ca: readFileSync(join(this.certDir, 'ca.pem')), agent: false };
      const req = request(`${this.origin}${path}`, options, (res) => {
        res.resume();
        res.on('end', () => done(res.statusCode ?? 0));
      });
      req.on('error', fail);
      req.end(JSON.stringify(body));
    });
  }
}
