// A test double of the back end's device paths at the HTTP level (list, register, promote,
// challenge, verify, and the branch snapshot's permissions), with a key store to match. It applies
// each command id once and answers a replay with the first answer, like the real one, and fails a
// request as a network does: unreachable before anything happened, or the answer lost after
// applying. Signatures are "{public key}|{nonce}", which only the matching fake key makes.
import type { DeviceDto, DeviceKind } from '@morvat/domain/contracts/devices';
import type { Platform, PlatformHttpRequest, PlatformHttpResponse } from '../../platform/platform.ts';

export const BRANCH = '11111111-1111-4111-8111-111111111111';
export const OTHER_BRANCH = '99999999-9999-4999-8999-999999999999';

export type DeviceFault = 'network' | 'drop' | { status: number; code: string };

export interface Recorded {
  method: string;
  path: string;
  body: Record<string, unknown> | undefined;
}

const json = (status: number, value: unknown): PlatformHttpResponse => ({ status, text: JSON.stringify(value) });
const refusal = (status: number, code: string) => json(status, { error: { code, message: code, correlation_id: 'c-1' } });

export const deviceId = (n: number) => `8c0b2a4e-1f3d-4b6a-9c2e-${String(n).padStart(12, '0')}`;

export function device(n: number, fields: Partial<DeviceDto> = {}): DeviceDto {
  return {
    id: deviceId(n),
    branch_id: BRANCH,
    label: `جهاز ${n}`,
    kind: 'secondary',
    status: 'active',
    has_public_key: true,
    created_at: `2026-01-01T00:00:${String(n % 60).padStart(2, '0')}.${String(n).padStart(3, '0')}Z`,
    last_seen_at: null,
    revoked_at: null,
    version: 1,
    ...fields,
  };
}

/** The page's key store: one key at most, made on demand, never readable but through its public text. */
export class FakeKeys {
  key: string | null = null;
  made = 0;
  hasDeviceKeyPair = async () => this.key !== null;
  getDevicePublicKeyBase64 = async () => (this.key ??= `PUBLICKEY${++this.made}`);
  signDeviceChallenge = async (nonce: string) => (this.key === null ? null : `${this.key}|${nonce}`);
  clearDeviceKeyPair = async () => {
    this.key = null;
  };
}

export class FakeDeviceBackend {
  readonly devices = new Map<string, { dto: DeviceDto; key: string | null }>();
  readonly requests: Recorded[] = [];
  permissions: string[] = ['device.manage', 'order.create'];
  signedIn = true;
  /** The current primary has work still to settle: promotions are refused. */
  primaryHasPendingSync = false;
  private readonly commands = new Map<string, { fingerprint: string; answer: PlatformHttpResponse }>();
  private readonly challenges = new Map<string, { deviceId: string; nonce: string }>();
  private readonly faults: Array<{ method: string; path: RegExp; fault: DeviceFault }> = [];
  private made = 0;

  /** A device the back end already knows, registered with `key`. */
  add(dto: DeviceDto, key: string | null = dto.has_public_key ? `KEY-${dto.id}` : null): DeviceDto {
    this.devices.set(dto.id, { dto, key });
    return dto;
  }

  /** The next request of `method` whose path matches fails this way (once). */
  fail(method: string, path: RegExp, fault: DeviceFault): void {
    this.faults.push({ method, path, fault });
  }

  sent(method: string, path: RegExp): Recorded[] {
    return this.requests.filter((r) => r.method === method && path.test(r.path));
  }

  readonly platform: Platform['http'] = async (request: PlatformHttpRequest) => {
    const body = request.body === undefined ? undefined : (JSON.parse(request.body) as Record<string, unknown>);
    const recorded = { method: request.method, path: request.path, body };
    this.requests.push(recorded);
    const index = this.faults.findIndex((f) => f.method === request.method && f.path.test(request.path));
    const fault = index >= 0 ? this.faults.splice(index, 1)[0]!.fault : null;
    if (fault === 'network') throw new TypeError('Failed to fetch');
    if (fault !== null && fault !== 'drop') return refusal(fault.status, fault.code);
    const answer = this.answer(recorded);
    if (fault === 'drop') throw new TypeError('Failed to fetch');
    return answer;
  };

  private answer({ method, path, body }: Recorded): PlatformHttpResponse {
    if (!this.signedIn) return refusal(401, 'UNAUTHENTICATED');
    let m: RegExpExecArray | null;
    if (method === 'GET' && (m = /^\/v1\/branches\/([^/]+)\/bootstrap$/.exec(path))) {
      return json(200, { permissions: this.permissions });
    }
    if ((m = /^\/v1\/branches\/([^/]+)\/devices$/.exec(path))) {
      if (!this.permissions.includes('device.manage')) return refusal(403, 'FORBIDDEN');
      const branchId = decodeURIComponent(m[1]!);
      if (method === 'GET') {
        return json(200, { devices: [...this.devices.values()].filter((d) => d.dto.branch_id === branchId).map((d) => d.dto) });
      }
      return this.once(body, () => this.register(branchId, body!));
    }
    if ((m = /^\/v1\/devices\/([^/]+)\/(challenge|verify|promote-primary)$/.exec(path))) {
      const held = this.devices.get(decodeURIComponent(m[1]!));
      if (!held) return refusal(404, 'NOT_FOUND');
      if (held.dto.status === 'revoked') return refusal(403, 'DEVICE_REVOKED');
      if (m[2] === 'challenge') {
        const token = `token-${this.challenges.size + 1}-${'t'.repeat(16)}`;
        const nonce = `nonce-${this.challenges.size + 1}`;
        this.challenges.set(token, { deviceId: held.dto.id, nonce });
        return json(200, { nonce, challenge_token: token });
      }
      if (m[2] === 'verify') {
        const challenge = this.challenges.get(String(body?.challenge_token));
        this.challenges.delete(String(body?.challenge_token));
        const valid = challenge?.deviceId === held.dto.id && held.key !== null && body?.signature === `${held.key}|${challenge.nonce}`;
        return valid ? json(200, { device: held.dto }) : refusal(401, 'INVALID_DEVICE_SIGNATURE');
      }
      return this.once(body, () => this.promote(held.dto));
    }
    return refusal(404, 'NOT_FOUND');
  }

  private once(body: Record<string, unknown> | undefined, run: () => PlatformHttpResponse): PlatformHttpResponse {
    const commandId = String(body?.command_id);
    const fingerprint = JSON.stringify(body);
    const held = this.commands.get(commandId);
    if (held) return held.fingerprint === fingerprint ? held.answer : refusal(409, 'IDEMPOTENCY_KEY_REUSED');
    const answer = run();
    if (answer.status < 300) this.commands.set(commandId, { fingerprint, answer });
    return answer;
  }

  private register(branchId: string, body: Record<string, unknown>): PlatformHttpResponse {
    const kind = body.kind as DeviceKind;
    const primary = [...this.devices.values()].some((d) => d.dto.kind === 'primary' && d.dto.status === 'active');
    if (kind === 'primary' && primary) return refusal(409, 'PRIMARY_DEVICE_EXISTS');
    this.made += 1;
    const dto = device(500 + this.made, {
      branch_id: branchId,
      label: String(body.label),
      kind,
      created_at: `2026-06-01T00:00:00.${String(this.made).padStart(3, '0')}Z`,
    });
    this.devices.set(dto.id, { dto, key: String(body.public_key) });
    return json(201, { device: dto });
  }

  private promote(target: DeviceDto): PlatformHttpResponse {
    if (this.primaryHasPendingSync) return refusal(409, 'PRIMARY_HAS_PENDING_SYNC');
    for (const held of this.devices.values()) {
      if (held.dto.kind === 'primary' && held.dto.id !== target.id) held.dto = { ...held.dto, kind: 'secondary', version: held.dto.version + 1 };
    }
    const promoted = { ...target, kind: 'primary' as const, version: target.version + 1 };
    this.devices.get(target.id)!.dto = promoted;
    return json(200, { device: promoted });
  }
}
