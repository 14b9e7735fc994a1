// For tests in this process: the development back end on a free loopback port over plain HTTP,
// started before the file's tests, reset to its seed before each test and stopped after them;
// and a small client that keeps its session cookie, as a terminal does.
import { randomUUID } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { OrderCommandEnvelope } from '@morvat/domain/contracts/orders';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { createDevServer, type DevServer, type DevServerOptions } from './server.ts';
import { seed } from './state.ts';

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
  afterAll(() => {
    server.closeAllConnections();
    return new Promise<void>((r) => server.close(() => r()));
  });
  beforeEach(async () => {
    await fetch(`${current.base}/__test/reset`, { method: 'POST' });
  });
  return current;
}

export const ORIGIN = 'https://pos.morvat.test';
export const BRANCH = seed.branch.id;
const staffByRole = (role: string) => seed.staff.find((s) => s.role === role)!;
export const CASHIER = staffByRole('cashier');
export const MANAGER = staffByRole('manager');
export const WAITER = staffByRole('waiter');

export interface Reply {
  status: number;
  json: any; // answers are read loosely in tests
  headers: Headers;
}

/** One terminal's view of the back end: its own session cookie, JSON in and out. */
export class TestClient {
  cookie = '';
  deviceId = '';

  constructor(private readonly server: LoopbackDevServer) {}

  async call(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Reply> {
    const sent: Record<string, string> = { accept: 'application/json', ...headers };
    if (method !== 'GET') sent.origin = ORIGIN;
    if (this.cookie) sent.cookie = this.cookie;
    if (body !== undefined) sent['content-type'] = 'application/json';
    const res = await fetch(`${this.server.base}${path.startsWith('/__test/') ? '' : '/api'}${path}`, {
      method, headers: sent, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const setCookie = res.headers.get('set-cookie');
    if (setCookie) this.cookie = setCookie.split(';')[0] ?? '';
    const text = await res.text();
    return { status: res.status, json: text ? JSON.parse(text) : null, headers: res.headers };
  }

  signIn(): Promise<Reply> {
    return this.call('POST', '/v1/auth/login', { email: seed.owner.email, password: seed.owner.password });
  }

  /** Signs the owner in and registers this terminal; answers the device id. */
  async register(kind: 'primary' | 'secondary' = 'primary'): Promise<string> {
    await this.signIn();
    const reg = await this.call('POST', `/v1/branches/${BRANCH}/devices`, {
      command_id: randomUUID(), label: 'كاشير', kind, public_key: 'A'.repeat(24),
    });
    this.deviceId = reg.json.device.id;
    return this.deviceId;
  }

  unlock(staff: { id: string; pin: string }, pin = staff.pin): Promise<Reply> {
    return this.call('POST', `/v1/devices/${this.deviceId}/unlock`, { staff_id: staff.id, pin });
  }

  /** A registered terminal with `staff` unlocked on it and, on a primary, its offline grant. */
  async openTerminal(staff: { id: string; pin: string }, kind: 'primary' | 'secondary' = 'primary') {
    await this.register(kind);
    await this.unlock(staff);
    return kind === 'primary' ? (await this.call('POST', `/v1/devices/${this.deviceId}/offline-grant`, {})).json.grant : null;
  }

  async openShift(floatMinor = 50_000): Promise<string> {
    const r = await this.call('POST', `/v1/branches/${BRANCH}/shifts`, {
      command_id: randomUUID(), device_id: this.deviceId, opening_float_minor: floatMinor,
    });
    return r.json.shift.id;
  }
}

export const product = (name: string) => seed.products.find((p) => p.name === name)!;

export interface SaleLine {
  product_id: string;
  variant_id: string;
  option_ids?: string[];
  quantity: number;
  note?: string;
}

/** The commands of one order as the terminal sends them: draft, a line each, confirm; dine-in given a table session. */
export function orderCommands(
  deviceId: string,
  lines: SaleLine[],
  totalMinor: number,
  orderId = randomUUID(),
  tableSessionId: string | null = null,
): OrderCommandEnvelope[] {
  const service = tableSessionId ? { service_mode: 'dine_in' as const, table_session_id: tableSessionId } : { service_mode: 'takeaway' as const };
  const occurred_at = new Date().toISOString();
  const envelope = { schema_version: 1 as const, branch_id: BRANCH, device_id: deviceId, occurred_at, aggregate_id: orderId };
  return [
    { ...envelope, command_id: randomUUID(), type: 'order.create_draft', expected_version: 0, payload: { ...service, is_test: false } },
    ...lines.map((line, i) => ({
      ...envelope, command_id: randomUUID(), type: 'order.add_line' as const, expected_version: i + 1,
      payload: { option_ids: [], ...line },
    })),
    { ...envelope, command_id: randomUUID(), type: 'order.confirm', expected_version: lines.length + 1, payload: { expected_total_minor: totalMinor } },
  ];
}

/** Espresso (single, 45 EGP) twice and a cappuccino with its sugar choice (60 EGP): 150 EGP. */
export function twoProductSale(): { lines: SaleLine[]; total: number } {
  const espresso = product('إسبريسو');
  const cappuccino = product('كابتشينو');
  const sugar = seed.modifier_groups[cappuccino.groups[0]!]!.options[1]!;
  return {
    lines: [
      { product_id: espresso.id, variant_id: espresso.variants[0]!.id, quantity: 2 },
      { product_id: cappuccino.id, variant_id: cappuccino.variants[0]!.id, option_ids: [sugar.id], quantity: 1, note: 'سخن أوي' },
    ],
    total: 2 * 4500 + 6000,
  };
}
