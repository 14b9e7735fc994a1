// A relay between the program and the private print service of scripts/with-cups.sh that can lose
// the service's answers: the program takes the relay's socket as its CUPS_SERVER, and the relay
// passes every byte both ways until it is told to lose the answers to a kind of request. From the
// first byte of such a request on, that connection's answers are held back for as long as it
// stays open, and with `swallow` the program's own bytes too, so the request never reaches the
// service. Requests are told apart by their IPP operation; the relay reads the HTTP framing
// (Content-Length or chunked) to find each request and its operation.
import { mkdtempSync, rmSync } from 'node:fs';
import { createConnection, createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const IPP_OP = { createJob: 0x0005, sendDocument: 0x0006, cancelJob: 0x0008 } as const;

export interface AnswerLoss {
  /** The operation whose request begins the loss. */
  from: number;
  /** The request's bytes are held back as well: the service never sees it. */
  swallow: boolean;
}

/**
 * Reads the program's side of one connection. Bytes are handed back in spans once their request's
 * operation is known: everything of a request before its operation id waits for it.
 */
class RequestScanner {
  private state: 'header' | 'chunk-line' | 'body' | 'chunk-end' | 'trailer' = 'header';
  private text = '';
  private chunked = false;
  private remaining = 0;
  private ippBytes = 0;
  private opHigh = 0;
  /** The operation of the request under way; 0 until its bytes say. */
  op = 0;

  /** Takes one byte; answers whether the bytes taken so far are settled (their operation known). */
  feed(b: number): { settled: boolean; started: boolean } {
    switch (this.state) {
      case 'header':
        this.text += String.fromCharCode(b);
        if (this.text.endsWith('\r\n\r\n')) {
          const lower = this.text.toLowerCase();
          this.chunked = lower.includes('transfer-encoding: chunked');
          this.remaining = Number(/content-length:\s*(\d+)/.exec(lower)?.[1] ?? 0);
          this.text = '';
          this.ippBytes = 0;
          this.op = 0;
          this.state = this.chunked ? 'chunk-line' : 'body';
        }
        return { settled: false, started: false };
      case 'chunk-line':
        this.text += String.fromCharCode(b);
        if (b === 0x0a) {
          this.remaining = parseInt(this.text, 16);
          this.text = '';
          this.state = this.remaining === 0 ? 'trailer' : 'body';
        }
        return { settled: this.op !== 0 && b === 0x0a, started: false };
      case 'body': {
        let started = false;
        if (this.ippBytes < 4) {
          this.ippBytes++;
          if (this.ippBytes === 3) this.opHigh = b;
          if (this.ippBytes === 4) {
            this.op = (this.opHigh << 8) | b;
            started = true;
          }
        }
        if (--this.remaining === 0) this.state = this.chunked ? 'chunk-end' : 'header';
        return { settled: this.op !== 0, started };
      }
      case 'chunk-end':
        if (b === 0x0a) this.state = 'chunk-line';
        return { settled: this.op !== 0, started: false };
      case 'trailer':
        this.text += String.fromCharCode(b);
        if (this.text.endsWith('\r\n')) {
          if (this.text === '\r\n') this.state = 'header';
          this.text = '';
        }
        return { settled: true, started: false };
    }
  }
}

export class CupsRelay {
  /** The socket to give the program as CUPS_SERVER. */
  readonly path: string;
  /** Resolves once the relay listens. */
  readonly ready: Promise<void>;
  private readonly dir: string;
  private readonly server: Server;
  private readonly sockets = new Set<Socket>();
  private loss: AnswerLoss | null = null;
  private readonly counts = new Map<number, number>();

  constructor(private readonly upstream: string) {
    this.dir = mkdtempSync(join(tmpdir(), 'morvat-relay-'));
    this.path = join(this.dir, 'cups.sock');
    this.server = createServer((client) => this.relay(client));
    this.ready = new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.path, () => resolve());
    });
  }

  /** From now on, a request of `loss.from` loses its connection's answers; null: every byte passes again. */
  loseAnswers(loss: AnswerLoss | null): void {
    this.loss = loss;
  }

  /** How many requests of the operation the relay has seen. */
  seen(op: number): number {
    return this.counts.get(op) ?? 0;
  }

  async close(): Promise<void> {
    for (const s of this.sockets) s.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
    rmSync(this.dir, { recursive: true, force: true });
  }

  private relay(client: Socket): void {
    const service = createConnection(this.upstream);
    this.sockets.add(client).add(service);
    const scanner = new RequestScanner();
    let pending: number[] = [];
    // The loss in force on this connection, once one of its requests began it.
    let lost: AnswerLoss | null = null;
    client.on('data', (data: Buffer) => {
      for (const b of data) {
        pending.push(b);
        const { settled, started } = scanner.feed(b);
        if (started) {
          this.counts.set(scanner.op, this.seen(scanner.op) + 1);
          if (!lost && this.loss?.from === scanner.op) lost = { ...this.loss };
        }
        if (!settled) continue;
        if (!lost?.swallow) service.write(Buffer.from(pending));
        pending = [];
      }
    });
    service.on('data', (data: Buffer) => {
      if (!lost) client.write(data);
    });
    // The service's end passes on, unless its answers are held: the program then hears silence.
    service.on('end', () => {
      if (!lost) client.end();
    });
    client.on('close', () => service.destroy());
    for (const s of [client, service]) {
      s.on('error', () => undefined);
      s.on('close', () => this.sockets.delete(s));
    }
  }
}
