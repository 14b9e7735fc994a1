import type { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import type { CommandAttempts } from '@morvat/web/lib/command-id';
import type { Ipc } from '../../platform/ipc';

export type ApiMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

/**
 * The web API client's call: resolves to the parsed JSON answer, rejects with its `ApiError`
 * (status 0 and code NETWORK when no answer came).
 */
export type ApiCall = <T = unknown>(
  method: ApiMethod,
  path: string,
  body?: unknown,
  options?: { signal?: AbortSignal; timeoutMs?: number },
) => Promise<T>;

/** What setup needs of the offline store: the branch snapshot the POS starts from offline. */
export interface BootstrapStore {
  saveBootstrap(branchId: string, snapshot: PosBootstrapDto): Promise<void>;
}

/** What the setup screens and the sign-in route call; built once for the life of the shell. */
export interface SetupDeps {
  ipc: Ipc;
  api: ApiCall;
  /** One for the life of the shell, so a retry after a lost answer replays the same command. */
  attempts: CommandAttempts;
  /** The device's public key in base64; makes the key pair on first use. */
  publicKey: () => Promise<string>;
  openStore: () => Promise<BootstrapStore>;
}

/** True for an error of the API client with this code (read by name, so any copy of the class counts). */
export function isApiErrorCode(error: unknown, code: string): boolean {
  return error instanceof Error && error.name === 'ApiError' && (error as { code?: unknown }).code === code;
}
