// Starts the development back end: HTTPS on 127.0.0.1 with the certificate that
// scripts/make-certs.sh made on this machine (it is run first when the files are missing).
//
// Environment: DEVSERVER_PORT (default 8443; 0 picks a free port), DEVSERVER_CERT_DIR (default
// .devserver at the repository root), DEVSERVER_ALLOWED_ORIGINS (comma-separated; default: any
// https origin). Prints one line {"origin": "https://127.0.0.1:PORT", "pid": N} once listening.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createDevServer } from './server.ts';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../../..');
const certDir = process.env.DEVSERVER_CERT_DIR ?? join(repo, '.devserver');
if (!existsSync(join(certDir, 'server.pem'))) {
  execFileSync(join(here, '../scripts/make-certs.sh'), [certDir], { stdio: ['ignore', 'ignore', 'inherit'] });
}

const allowedOrigins = (process.env.DEVSERVER_ALLOWED_ORIGINS ?? '').split(',').map((s) => s.trim()).filter(Boolean);
const dev = createDevServer({ allowedOrigins });
const server = createServer(
  { key: readFileSync(join(certDir, 'server.key')), cert: readFileSync(join(certDir, 'server.pem')) },
  dev.handler,
);
server.listen(Number(process.env.DEVSERVER_PORT ?? 8443), '127.0.0.1', () => {
  const { port } = server.address() as AddressInfo;
  process.stdout.write(`${JSON.stringify({ origin: `https://127.0.0.1:${port}`, pid: process.pid })}\n`);
});
const stop = () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
