/**
 * The device check and the registration of a browser as a till.
 *
 * The check (`proveDeviceKey`) asks the back end for a challenge and answers it with the page's key;
 * it is read-only: it never makes a key and never changes local state. Only a definite answer
 * (revoked, unknown device, wrong key) says anything; everything else is "unavailable".
 *
 * Registering (`registerThisBrowser`) is one chain of awaited calls. Invariants:
 * - A registration that got no answer keeps its public key (the "unanswered key", in page memory
 *   only) and so its body and command id: pressing again replays it, and the back end answers the
 *   device it made the first time instead of making a second one.
 * - A stored key is first looked for among the branch's devices, so a page that lost its id (or a
 *   reply) finds its device again; a probe without an answer fails the search, since "no match"
 *   would then be a guess, and nothing is registered or deleted.
 * - Nothing is registered while the outbox holds unsynced work: queued sales are pushed under the
 *   id the page holds.
 */
import { DeviceChallengeDto, DeviceDto, type DeviceKind } from '@morvat/domain/contracts/devices';
import { ApiError, NETWORK_CODE, api, type ApiRequestOptions } from '../api/client.ts';
import { getPlatform, type Platform, type PlatformHttpMethod } from '../platform/platform.ts';
import { commandAttempts, type CommandAttempts } from './command-id.ts';
import { clearStoredDevice, DEVICE_CHECK_TIMEOUT_MS, storeDevice } from './device-identity.ts';
import {
  clearDeviceKeyPair,
  getDevicePublicKeyBase64,
  hasDeviceKeyPair,
  signDeviceChallenge,
  type DeviceKeys,
} from './device-key.ts';
import { DEVICE_MESSAGES, UserFacingError } from './messages.ts';

/** How many of the branch's active keyed devices a local key is tried against, newest first. */
export const KEY_PROBE_LIMIT = 20;

/** What the back end says about a device id and the key this page holds. */
export type StoredDeviceCheck =
  | { kind: 'verified'; device: DeviceDto }
  | { kind: 'revoked' }
  | { kind: 'not_found' }
  | { kind: 'key_missing' }
  | { kind: 'key_mismatch' }
  /** No answer (no network, nobody signed in, any other failure): nothing is known. */
  | { kind: 'unavailable'; error: unknown };

export interface RegisteredBrowser {
  device: DeviceDto;
  /** True when nothing was created: the local key proved the page is an existing device. */
  recovered: boolean;
}

export interface DeviceRegistrationInput {
  label: string;
  kind: DeviceKind;
}

export type ApiCall = <T = unknown>(
  method: PlatformHttpMethod,
  path: string,
  body?: unknown,
  options?: ApiRequestOptions,
) => Promise<T>;

export interface DeviceRegistrationDeps {
  api: ApiCall;
  keys: Pick<DeviceKeys, 'hasDeviceKeyPair' | 'getDevicePublicKeyBase64' | 'signDeviceChallenge' | 'clearDeviceKeyPair'>;
  attempts: CommandAttempts;
  platform: () => Pick<Platform, 'kind' | 'openOfflineStore'>;
  storeDevice: (device: { id: string; label: string | null }) => void;
  clearStoredDevice: () => void;
}

export interface DeviceRegistration {
  proveDeviceKey(deviceId: string, timeoutMs?: number): Promise<StoredDeviceCheck>;
  countUnsyncedOutbox(): Promise<number>;
  listBranchDevices(branchId: string): Promise<DeviceDto[]>;
  findDeviceForLocalKey(devices: readonly DeviceDto[]): Promise<DeviceDto | null>;
  registerThisBrowser(branchId: string, input: DeviceRegistrationInput): Promise<RegisteredBrowser>;
  promoteToPrimary(device: DeviceDto): Promise<DeviceDto>;
}

const segment = encodeURIComponent;

const CHECK_OUTCOMES: Readonly<Record<string, StoredDeviceCheck>> = {
  DEVICE_REVOKED: { kind: 'revoked' },
  NOT_FOUND: { kind: 'not_found' },
  INVALID_DEVICE_SIGNATURE: { kind: 'key_mismatch' },
};

/** A device the back end answered, checked; a malformed answer is a failure like any other. */
function deviceOf(answer: unknown): DeviceDto {
  const device = typeof answer === 'object' && answer !== null ? (answer as { device?: unknown }).device : undefined;
  return DeviceDto.parse(device);
}

const isNetwork = (error: unknown) => error instanceof ApiError && error.code === NETWORK_CODE;

export function createDeviceRegistration(deps: DeviceRegistrationDeps): DeviceRegistration {
  // The public key of a registration that was sent and not answered; page memory only.
  let unansweredKey: string | null = null;

  async function proveDeviceKey(deviceId: string, timeoutMs = DEVICE_CHECK_TIMEOUT_MS): Promise<StoredDeviceCheck> {
    const base = `/v1/devices/${segment(deviceId)}`;
    try {
      const challenge = DeviceChallengeDto.parse(await deps.api('POST', `${base}/challenge`, {}, { timeoutMs }));
      const signature = await deps.keys.signDeviceChallenge(challenge.nonce);
      if (signature === null) return { kind: 'key_missing' };
      const answer = await deps.api('POST', `${base}/verify`, { challenge_token: challenge.challenge_token, signature }, { timeoutMs });
      return { kind: 'verified', device: deviceOf(answer) };
    } catch (error) {
      const definite = error instanceof ApiError ? CHECK_OUTCOMES[error.code] : undefined;
      return definite ?? { kind: 'unavailable', error };
    }
  }

  async function countUnsyncedOutbox(): Promise<number> {
    const platform = deps.platform();
    const store = await platform.openOfflineStore();
    try {
      // A refusal the owner already resolved is history, as everywhere the outbox is counted.
      const items = await store.listOutbox();
      return items.filter((item) => item.status !== 'accepted' && (item.resolution ?? null) === null).length;
    } finally {
      // A shell hands out its one long-lived store; a browser opens a connection per call.
      if (platform.kind === 'browser') store.close();
    }
  }

  async function listBranchDevices(branchId: string): Promise<DeviceDto[]> {
    const answer = await deps.api<{ devices?: unknown }>('GET', `/v1/branches/${segment(branchId)}/devices`);
    const listed = Array.isArray(answer?.devices) ? answer.devices : [];
    // One bad record never empties the list.
    return listed.flatMap((item) => {
      const parsed = DeviceDto.safeParse(item);
      return parsed.success ? [parsed.data] : [];
    });
  }

  async function findDeviceForLocalKey(devices: readonly DeviceDto[]): Promise<DeviceDto | null> {
    const candidates = devices
      .filter((device) => device.status === 'active' && device.has_public_key)
      .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0))
      .slice(0, KEY_PROBE_LIMIT);
    // One probe at a time: at most one challenge is open.
    for (const candidate of candidates) {
      const check = await proveDeviceKey(candidate.id);
      if (check.kind === 'verified') return check.device;
      if (check.kind === 'unavailable') throw check.error;
    }
    return null;
  }

  async function registerThisBrowser(branchId: string, input: DeviceRegistrationInput): Promise<RegisteredBrowser> {
    const hadKey = await deps.keys.hasDeviceKeyPair();
    if (hadKey) {
      const found = await findDeviceForLocalKey(await listBranchDevices(branchId));
      if (found) {
        unansweredKey = null;
        deps.storeDevice({ id: found.id, label: found.label });
        return { device: found, recovered: true };
      }
    }
    if ((await countUnsyncedOutbox()) > 0) throw new UserFacingError(DEVICE_MESSAGES.unsyncedBlocksRegistration);
    // A key that matched nothing is discarded, unless the back end has not answered its attempt yet.
    if (hadKey && (await deps.keys.getDevicePublicKeyBase64()) !== unansweredKey) await deps.keys.clearDeviceKeyPair();
    deps.clearStoredDevice();
    const publicKey = await deps.keys.getDevicePublicKeyBase64();
    const intent = `device.register:${branchId}`;
    const body = { label: input.label, kind: input.kind, public_key: publicKey };
    unansweredKey = publicKey;
    let device: DeviceDto;
    try {
      const commandId = deps.attempts.idFor(intent, body);
      device = deviceOf(await deps.api('POST', `/v1/branches/${segment(branchId)}/devices`, { command_id: commandId, ...body }));
    } catch (error) {
      // A definite refusal ends the attempt; only a missing answer keeps the key for the replay.
      // (A malformed answer is kept like a missing one: what was made is not known.)
      if (error instanceof ApiError && !isNetwork(error)) unansweredKey = null;
      throw error;
    }
    unansweredKey = null;
    deps.attempts.complete(intent);
    deps.storeDevice({ id: device.id, label: device.label });
    return { device, recovered: false };
  }

  async function promoteToPrimary(device: DeviceDto): Promise<DeviceDto> {
    const intent = `device.promote:${device.id}`;
    const commandId = deps.attempts.idFor(intent, device.version);
    let answer: unknown;
    try {
      answer = await deps.api('POST', `/v1/devices/${segment(device.id)}/promote-primary`, {
        command_id: commandId,
        expected_version: device.version,
      });
    } catch (error) {
      // Once the back end has answered, the id is released: a retry after the old primary has
      // synced is a new command, never a replay of the refusal.
      if (error instanceof ApiError && !isNetwork(error)) deps.attempts.complete(intent);
      throw error;
    }
    deps.attempts.complete(intent);
    return deviceOf(answer);
  }

  return { proveDeviceKey, countUnsyncedOutbox, listBranchDevices, findDeviceForLocalKey, registerThisBrowser, promoteToPrimary };
}

/** The page's one instance: its unanswered key lives as long as the page. */
const pageRegistration = createDeviceRegistration({
  api,
  keys: { hasDeviceKeyPair, getDevicePublicKeyBase64, signDeviceChallenge, clearDeviceKeyPair },
  attempts: commandAttempts,
  platform: getPlatform,
  storeDevice: (device) => storeDevice(device),
  clearStoredDevice: () => clearStoredDevice(),
});

export const {
  proveDeviceKey,
  countUnsyncedOutbox,
  listBranchDevices,
  findDeviceForLocalKey,
  registerThisBrowser,
  promoteToPrimary,
} = pageRegistration;
