// The update channel of a test: keys and signatures made with the minisign command, ZIP packages
// written byte by byte (any entry name and file type, as a hostile package could carry), and a
// local HTTPS update server on the development CA that serves a folder, answers a chosen status,
// cuts a body short or redirects, and logs every request.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import { createServer as createPlainServer } from 'node:net';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { ARTIFACTS, ROOT } from './harness.ts';

export const CERT_DIR = join(ROOT, '.devserver');

/** Makes the development CA and server certificate when missing (as the other suites do). */
export function ensureCerts(): void {
  execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [CERT_DIR], { stdio: 'ignore' });
}

export class MinisignKeys {
  readonly dir = mkdtempSync(join(tmpdir(), 'morvat-keys-'));
  readonly publicKeyBase64: string;
  private n = 0;

  constructor() {
    execFileSync('minisign', ['-G', '-W', '-p', join(this.dir, 'k.pub'), '-s', join(this.dir, 'k.key')], { stdio: 'ignore' });
    this.publicKeyBase64 = readFileSync(join(this.dir, 'k.pub')).toString('base64');
    // The secret key's line, for the secret scan of what the program wrote.
    const secret = readFileSync(join(this.dir, 'k.key'), 'utf8').split('\n')[1] ?? '';
    mkdirSync(join(ARTIFACTS, 'known-secrets'), { recursive: true });
    writeFileSync(join(ARTIFACTS, 'known-secrets', `update-key-${process.pid}-${basename(this.dir)}.txt`), `${secret}\n`);
  }

  /** The base64 of the whole .minisig file of `bytes`. */
  sign(bytes: Buffer, trusted = 'morvat test release'): string {
    const file = join(this.dir, `f${this.n++}`);
    writeFileSync(file, bytes);
    execFileSync('minisign', ['-S', '-s', join(this.dir, 'k.key'), '-m', file, '-t', trusted], { stdio: 'ignore' });
    return readFileSync(`${file}.minisig`).toString('base64');
  }
}

/** The base64 of a .minisig file with its trusted comment replaced (the signature left as it was). */
export function editTrustedComment(signature: string, comment: string): string {
  const lines = Buffer.from(signature, 'base64').toString('utf8').split('\n');
  lines[2] = `trusted comment: ${comment}`;
  return Buffer.from(lines.join('\n')).toString('base64');
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Buffer): number {
  let c = 0xffffffff;
  for (const byte of data) c = CRC_TABLE[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

export interface ZipEntry {
  name: string;
  data?: Buffer | string;
  /** Unix type and permission bits; a regular file 0644 unless given. */
  mode?: number;
}

/** A ZIP of stored (uncompressed) entries with Unix attributes, names exactly as given. */
export function makeZip(entries: ZipEntry[]): Buffer {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name);
    const data = Buffer.from(entry.data ?? '');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(name.length, 26);
    locals.push(local, name, data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4); // made on Unix
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(((entry.mode ?? 0o100644) << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name);
    offset += 30 + name.length + data.length;
  }
  const dir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

export interface Route {
  status?: number;
  body?: Buffer | string;
  /** Announces the whole length but sends only half of the body, then cuts the connection. */
  truncate?: boolean;
  /** Answers 302 to this location. */
  redirect?: string;
}

export class UpdateServer {
  readonly requests: string[] = [];
  private readonly routes = new Map<string, Route>();
  private server: Server | null = null;
  port = 0;

  get origin(): string {
    return `https://127.0.0.1:${this.port}`;
  }

  route(path: string, route: Route): void {
    this.routes.set(path, route);
  }

  /** Offers `version` with the package at /packages/{file}. */
  offer(version: string, pkg: Buffer, signature: string, options: { notes?: string | null; url?: string; file?: string } = {}): void {
    const file = options.file ?? `morvat-pos-${version}.zip`;
    const url = options.url ?? `${this.origin}/packages/${file}`;
    this.route('/latest.json', {
      body: JSON.stringify({
        version,
        notes: options.notes ?? null,
        pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url, signature } },
      }),
    });
    this.route(`/packages/${file}`, { body: pkg });
  }

  listen(): Promise<void> {
    const tls = { key: readFileSync(join(CERT_DIR, 'server.key')), cert: readFileSync(join(CERT_DIR, 'server.pem')) };
    return new Promise((done) => {
      this.server = createServer(tls, (req, res) => {
        const path = new URL(req.url ?? '/', 'https://x').pathname;
        this.requests.push(path);
        const route = this.routes.get(path);
        if (!route) {
          res.writeHead(404).end('not here');
          return;
        }
        if (route.redirect) {
          res.writeHead(302, { Location: route.redirect }).end();
          return;
        }
        const body = Buffer.from(route.body ?? '');
        res.writeHead(route.status ?? 200, { 'Content-Length': String(body.length) });
        if (route.truncate) {
          res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.destroy());
          return;
        }
        res.end(body);
      });
      this.server.listen(0, '127.0.0.1', () => {
        this.port = (this.server!.address() as AddressInfo).port;
        done();
      });
    });
  }

  stop(): Promise<void> {
    return new Promise((done) => {
      if (!this.server) return done();
      this.server.close(() => done());
      this.server.closeAllConnections();
    });
  }
}

/** A plain TCP listener that only counts the connections it sees. */
export async function plainListener(): Promise<{ port: number; connections: () => number; stop: () => Promise<void> }> {
  let count = 0;
  const server = createPlainServer((socket) => {
    count++;
    socket.destroy();
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', () => done()));
  return {
    port: (server.address() as AddressInfo).port,
    connections: () => count,
    stop: () => new Promise((done) => server.close(() => done())),
  };
}
