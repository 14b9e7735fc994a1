// Device registration, promotion to primary and the signed challenge that proves a device.
import { createPublicKey, generateKeyPairSync, randomBytes, randomUUID, verify } from 'node:crypto';
import { requireActor, requirePermission } from '../access.ts';
import { fail, ok, type RequestContext, type Route } from '../http.ts';
import type { DeviceRecord, DevState } from '../state.ts';
import { integer, invalid, isUuid, object, oneOf, text, uuid } from '../validate.ts';
import { requireBranch } from './tenancy.ts';

const CHALLENGE_TTL_MS = 5 * 60 * 1000;
const BASE64 = /^[A-Za-z0-9+/=]+$/;

export function deviceDto(d: DeviceRecord) {
  return {
    id: d.id, branch_id: d.branch_id, label: d.label, kind: d.kind, status: d.status,
    has_public_key: d.public_key !== null, created_at: d.created_at, last_seen_at: d.last_seen_at,
    revoked_at: d.revoked_at, version: d.version,
  };
}

function base64Field(o: Record<string, unknown>, key: string, message: string): string {
  const v = typeof o[key] === 'string' ? (o[key] as string).trim() : '';
  if (v.length < 16 || v.length > 512 || !BASE64.test(v)) invalid(key, message);
  return v;
}

export function findDevice(state: DevState, deviceId: string): DeviceRecord | undefined {
  return isUuid(deviceId) ? state.devices.get(deviceId.toLowerCase()) : undefined;
}

// A device of the branch that may act: unknown is NOT_FOUND, revoked DEVICE_REVOKED.
export function requireDevice(state: DevState, deviceId: string): DeviceRecord {
  const d = findDevice(state, deviceId);
  if (!d) return fail(404, 'NOT_FOUND', 'device not found');
  if (d.status === 'revoked') fail(403, 'DEVICE_REVOKED', 'device revoked');
  return d;
}

function activePrimary(state: DevState, branchId: string): DeviceRecord | undefined {
  return [...state.devices.values()].find((d) => d.branch_id === branchId && d.kind === 'primary' && d.status === 'active');
}

// Registering, listing and promoting devices is the owner's: "device.manage".
function requireDeviceManager(state: DevState, ctx: RequestContext): void {
  requirePermission(requireActor(state, ctx.session), 'device.manage');
}

// A device proves itself to any session of the account, also to one a terminal has locked, as long
// as that terminal is the device being checked.
function requireDeviceCheck(state: DevState, ctx: RequestContext): DeviceRecord {
  const device = requireDevice(state, ctx.params.deviceId ?? '');
  const pos = ctx.session?.pos;
  if (pos && pos.deviceId !== device.id) fail(403, 'FORBIDDEN', 'this session belongs to another terminal');
  return device;
}

// Pushed operations of the device that were refused and that the owner has not resolved yet.
function hasUnresolvedOperations(state: DevState, deviceId: string): boolean {
  return [...state.operations.values()].some((op) => op.device_id === deviceId && op.status !== 'accepted' && op.resolution === null);
}

export function revokeDevice(state: DevState, deviceId: string, now: Date): DeviceRecord {
  const device = findDevice(state, deviceId) ?? fail(404, 'NOT_FOUND', 'device not found');
  if (device.status !== 'revoked') {
    Object.assign(device, { status: 'revoked', revoked_at: now.toISOString(), version: device.version + 1 });
  }
  return device;
}

// Active secondary devices of the branch, each with a key of its own, newer than any before.
export function addKeyedDevices(state: DevState, count: number, now: Date): DeviceRecord[] {
  const added: DeviceRecord[] = [];
  for (let i = 0; i < count; i += 1) {
    const { publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const device: DeviceRecord = {
      id: randomUUID(), branch_id: state.seed.branch.id, label: `جهاز ${i + 1}`, kind: 'secondary', status: 'active',
      public_key: publicKey.export({ format: 'der', type: 'spki' }).toString('base64'),
      created_at: new Date(now.getTime() + i + 1).toISOString(), last_seen_at: null, revoked_at: null, version: 1,
    };
    state.devices.set(device.id, device);
    added.push(device);
  }
  return added;
}

export function deviceRoutes(state: DevState): Route[] {
  return [
    {
      method: 'GET',
      pattern: '/v1/branches/:branchId/devices',
      owner: true,
      handler: (ctx) => {
        const { params } = ctx;
        requireBranch(state, params.branchId ?? '');
        requireDeviceManager(state, ctx);
        const branchId = state.seed.branch.id;
        return ok({ devices: [...state.devices.values()].filter((d) => d.branch_id === branchId).map(deviceDto) });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/branches/:branchId/devices',
      owner: true,
      handler: (ctx) => {
        const { params, body, now } = ctx;
        requireBranch(state, params.branchId ?? '');
        requireDeviceManager(state, ctx);
        const o = object(body);
        const commandId = uuid(o, 'command_id');
        const label = text(o, 'label', 1, 40);
        const kind = oneOf(o, 'kind', ['primary', 'secondary'] as const);
        const publicKey = base64Field(o, 'public_key', 'Public key must be valid base64');
        const branchId = state.seed.branch.id;
        const answer = state.once('register-device', commandId, o, () => {
          if (kind === 'primary' && activePrimary(state, branchId)) {
            return { fingerprint: '', status: 409, body: { code: 'PRIMARY_DEVICE_EXISTS', message: 'branch already has an active primary device' } };
          }
          const device: DeviceRecord = {
            id: randomUUID(), branch_id: branchId, label, kind, status: 'active', public_key: publicKey,
            created_at: now().toISOString(), last_seen_at: null, revoked_at: null, version: 1,
          };
          state.devices.set(device.id, device);
          return { fingerprint: '', status: 201, body: { device: deviceDto(device) } };
        });
        return replay(answer);
      },
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/promote-primary',
      owner: true,
      handler: (ctx) => {
        const { params, body } = ctx;
        const device = requireDevice(state, params.deviceId ?? '');
        requireDeviceManager(state, ctx);
        const o = object(body);
        const commandId = uuid(o, 'command_id');
        const expected = integer(o, 'expected_version', 1, Number.MAX_SAFE_INTEGER);
        // Only an applied promotion holds its id: a refusal changed nothing and is judged afresh
        // (once the old primary has settled its work, the same command goes through).
        const answer = state.applyOnce('promote-device', commandId, { device: device.id, ...o }, () => {
          if (expected !== device.version) fail(409, 'VERSION_CONFLICT', 'device changed meanwhile');
          const current = activePrimary(state, device.branch_id);
          if (current && current.id !== device.id && hasUnresolvedOperations(state, current.id)) {
            fail(409, 'PRIMARY_HAS_PENDING_SYNC', 'the current primary has operations still to settle');
          }
          if (current && current.id !== device.id) {
            current.kind = 'secondary';
            current.version += 1;
          }
          if (device.kind !== 'primary') {
            device.kind = 'primary';
            device.version += 1;
          }
          return { status: 200, body: { device: deviceDto(device) } };
        });
        if (answer === 'reused') return fail(409, 'IDEMPOTENCY_KEY_REUSED', 'command id reused with another body');
        return ok(answer.body, answer.status);
      },
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/challenge',
      handler: (ctx) => {
        const device = requireDeviceCheck(state, ctx);
        const token = randomBytes(32).toString('base64url');
        const nonce = randomBytes(32).toString('base64url');
        state.challenges.set(token, { deviceId: device.id, nonce, expiresAt: ctx.now().getTime() + CHALLENGE_TTL_MS });
        return ok({ nonce, challenge_token: token });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/devices/:deviceId/verify',
      handler: (ctx) => {
        const { body, now } = ctx;
        const device = requireDeviceCheck(state, ctx);
        const o = object(body);
        const token = text(o, 'challenge_token', 16, 1024);
        const signature = base64Field(o, 'signature', 'Signature must be valid base64');
        const challenge = state.challenges.get(token);
        state.challenges.delete(token); // one use only
        if (!challenge || challenge.deviceId !== device.id || challenge.expiresAt < now().getTime() || !device.public_key) {
          return fail(401, 'INVALID_DEVICE_SIGNATURE', 'challenge unknown or expired');
        }
        if (!verifiesWith(device.public_key, challenge.nonce, signature)) {
          fail(401, 'INVALID_DEVICE_SIGNATURE', 'signature does not verify');
        }
        device.last_seen_at = now().toISOString();
        return ok({ device: deviceDto(device) });
      },
    },
  ];
}

// ECDSA P-256 with SHA-256 over the nonce's UTF-8 bytes; the signature is r || s.
export function verifiesWith(spkiBase64: string, nonce: string, signatureBase64: string): boolean {
  try {
    const key = createPublicKey({ key: Buffer.from(spkiBase64, 'base64'), format: 'der', type: 'spki' });
    return verify('sha256', Buffer.from(nonce, 'utf8'), { key, dsaEncoding: 'ieee-p1363' }, Buffer.from(signatureBase64, 'base64'));
  } catch {
    return false;
  }
}

// A stored first answer: errors keep their code, a replay gets a fresh correlation id.
function replay(answer: ReturnType<DevState['once']>) {
  if (answer === 'reused') return fail(409, 'IDEMPOTENCY_KEY_REUSED', 'command id reused with another body');
  if (answer.status >= 400) {
    const b = answer.body as { code: string; message: string };
    return fail(answer.status, b.code, b.message);
  }
  return ok(answer.body, answer.status);
}

export { replay };
