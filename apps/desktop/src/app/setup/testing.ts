// Fixtures shared by the setup tests: devices, branches and a scripted back end.
import type { DeviceDto } from '@morvat/domain/contracts/devices';
import { CommandAttempts } from '@morvat/web/lib/command-id';
import { vi } from 'vitest';
import type { Ipc } from '../../platform/ipc';
import type { ApiCall, ApiMethod, BootstrapStore, SetupDeps } from './setup-deps';
import type { BranchChoice } from './wizard';

export function device(overrides: Partial<DeviceDto> = {}): DeviceDto {
  return {
    id: '0b7d3c9e-5a41-4c7e-9f2a-3e6b1d8c4a01',
    branch_id: '7c2e9a41-0b3d-4f6a-8e1c-5d9b2a7f3c10',
    label: 'Front counter',
    kind: 'primary',
    status: 'active',
    has_public_key: true,
    created_at: '2026-12-17T01:00:00.000Z',
    last_seen_at: null,
    revoked_at: null,
    version: 1,
    ...overrides,
  };
}

export function branch(n: number, overrides: Partial<BranchChoice> = {}): BranchChoice {
  return {
    cafeId: `cafe-${n}`,
    cafeName: `Café ${n}`,
    branchId: `branch-${n}`,
    branchCode: `code${n}`,
    branchName: `Branch ${n}`,
    ...overrides,
  };
}

/** An error shaped as the web API client's. */
export class FakeApiError extends Error {
  override readonly name = 'ApiError';
  constructor(
    readonly status: number,
    readonly code: string,
  ) {
    super(code);
  }
}

type Route = (body: unknown) => unknown;

/** A back end of routes "METHOD /path"; a route that throws rejects the call, an unknown one is a 404. */
export class FakeApi {
  readonly calls: { method: ApiMethod; path: string; body: unknown }[] = [];
  private readonly routes = new Map<string, Route>();

  on(key: string, route: Route): this {
    this.routes.set(key, route);
    return this;
  }

  readonly call: ApiCall = async <T,>(method: ApiMethod, path: string, body?: unknown) => {
    this.calls.push({ method, path, body });
    const route = this.routes.get(`${method} ${path}`);
    if (!route) throw new FakeApiError(404, 'NOT_FOUND');
    return (await route(body)) as T;
  };

  bodies(key: string): unknown[] {
    return this.calls.filter((c) => `${c.method} ${c.path}` === key).map((c) => c.body);
  }
}

export function setupDeps(ipc: Ipc, api: FakeApi, store: Partial<BootstrapStore> = {}) {
  const saveBootstrap = vi.fn(store.saveBootstrap ?? (() => Promise.resolve()));
  const deps: SetupDeps = {
    ipc,
    api: api.call,
    attempts: new CommandAttempts(),
    publicKey: vi.fn(() => Promise.resolve(`PUBLICKEY${'A'.repeat(113)}==`)),
    openStore: vi.fn(() => Promise.resolve({ saveBootstrap })),
  };
  return { deps, saveBootstrap };
}
