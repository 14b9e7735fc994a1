import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { encodeBase64 } from '../devices/signature.ts';
import {
  DeviceDto,
  FORCE_REASON_REQUIRED,
  PromotePrimaryDeviceCommand,
  RegisterDeviceCommand,
  VerifyDeviceChallengeCommand,
} from './devices.ts';
import { LoginRequest } from './auth.ts';

const KEY = `MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE${'A'.repeat(84)}==`;

describe('RegisterDeviceCommand', () => {
  it('normalises the label and trims the key', () => {
    const command = parsed(RegisterDeviceCommand, {
      command_id: id(1),
      label: '  Front   counter ',
      kind: 'primary',
      public_key: ` ${KEY}\n`,
    });
    expect(command).toEqual({ command_id: id(1), label: 'Front counter', kind: 'primary', public_key: KEY });
  });

  it.each([
    ['an empty label', { label: '   ' }, 'label'],
    ['a label of 41 units', { label: 'a'.repeat(41) }, 'label'],
    ['a label of 20 astral characters (40 units) plus one', { label: `${'😀'.repeat(20)}a` }, 'label'],
    ['a key with a character outside base64', { public_key: `${KEY.slice(0, -2)}-=` }, 'public_key'],
    ['a key of 15 characters', { public_key: 'A'.repeat(15) }, 'public_key'],
    ['a key of 513 characters', { public_key: 'A'.repeat(513) }, 'public_key'],
    ['an unknown kind', { kind: 'tablet' }, 'kind'],
  ])('refuses %s', (_case, change, path) => {
    const input = { command_id: id(1), label: 'Counter', kind: 'secondary', public_key: KEY, ...change };
    expect(refusals(RegisterDeviceCommand, input).map((r) => r.path)).toEqual([path]);
  });

  it('names the base64 rule in its message', () => {
    expect(refusals(RegisterDeviceCommand, { command_id: id(1), label: 'x', kind: 'primary', public_key: `${KEY}!` })).toEqual([
      { path: 'public_key', message: 'Public key must be valid base64' },
    ]);
  });

  it('accepts a label of 20 astral characters: 40 units', () => {
    expect(parsed(RegisterDeviceCommand, { command_id: id(1), label: '😀'.repeat(20), kind: 'primary', public_key: KEY }).label).toHaveLength(40);
  });
});

describe('PromotePrimaryDeviceCommand', () => {
  it('defaults force to false and needs no reason', () => {
    expect(parsed(PromotePrimaryDeviceCommand, { command_id: id(2), expected_version: 3 })).toEqual({
      command_id: id(2),
      expected_version: 3,
      force: false,
    });
  });

  it.each([
    [{ force: true }, [FORCE_REASON_REQUIRED]],
    [{ force: true, reason: ' Counter broke ' }, []],
    [{ force: false, reason: 'ignored when not forcing' }, []],
    [{ expected_version: 0 }, ['Too small: expected number to be >=1']],
  ])('%j refuses with %j', (change, messages) => {
    const found = refusals(PromotePrimaryDeviceCommand, { command_id: id(2), expected_version: 1, ...change });
    expect(found.map((r) => r.message)).toEqual(messages);
  });

  it('refuses a blank reason when forcing', () => {
    const found = refusals(PromotePrimaryDeviceCommand, { command_id: id(2), expected_version: 1, force: true, reason: '  ' });
    expect(found.map((r) => r.path)).toContain('reason');
    expect(found.map((r) => r.message)).toContain(FORCE_REASON_REQUIRED);
  });
});

describe('VerifyDeviceChallengeCommand', () => {
  it('refuses a signature outside base64 with its own message, and a short token', () => {
    expect(refusals(VerifyDeviceChallengeCommand, { challenge_token: 'short', signature: `${'A'.repeat(86)}*=` })).toEqual([
      { path: 'challenge_token', message: expect.any(String) },
      { path: 'signature', message: 'Signature must be valid base64' },
    ]);
  });
});

describe('DeviceDto', () => {
  it('reads a device as the back end returns it', () => {
    const device = {
      id: id(3),
      branch_id: id(4),
      label: 'Counter',
      kind: 'secondary',
      status: 'active',
      has_public_key: true,
      created_at: '2026-12-01T10:00:00.000Z',
      last_seen_at: null,
      revoked_at: null,
      version: 1,
    };
    expect(parsed(DeviceDto, device)).toEqual(device);
    expect(refusals(DeviceDto, { ...device, status: 'lost' }).map((r) => r.path)).toEqual(['status']);
  });
});

describe('encodeBase64', () => {
  it('matches the standard alphabet with padding', () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 251, 252, 253, 254, 255, 62, 63]);
    expect(encodeBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(encodeBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
  });
});

describe('LoginRequest', () => {
  it('trims and lower-cases the e-mail and keeps the password as typed', () => {
    expect(parsed(LoginRequest, { email: '  Owner.Name+cafe@Example.COM ', password: '  secret ' })).toEqual({
      email: 'owner.name+cafe@example.com',
      password: '  secret ',
    });
  });

  it.each([
    ['owner@example.c', 'a last label of one letter'],
    ['owner..name@example.com', 'two dots in a row'],
    ['.owner@example.com', 'a leading dot'],
    ['owner.@example.com', 'a trailing dot'],
    ["owner'@example.com", 'a trailing apostrophe'],
    ['owner@-example.com', 'a label starting with a hyphen'],
    ['owner@example', 'no last label'],
    [`${'a'.repeat(243)}@example.com`, '255 characters'],
  ])('refuses %s (%s)', (email) => {
    expect(refusals(LoginRequest, { email, password: 'x' }).map((r) => r.path)).toEqual(['email']);
  });

  it("accepts an apostrophe inside the local part and 254 characters", () => {
    expect(parsed(LoginRequest, { email: "o'brien@example.com", password: 'x' }).email).toBe("o'brien@example.com");
    expect(parsed(LoginRequest, { email: `${'a'.repeat(242)}@example.com`, password: 'x' }).email).toHaveLength(254);
  });

  it('refuses an empty password and one of 201 characters, not one of 200', () => {
    expect(refusals(LoginRequest, { email: 'a@b.co', password: '' }).map((r) => r.path)).toEqual(['password']);
    expect(refusals(LoginRequest, { email: 'a@b.co', password: 'p'.repeat(201) }).map((r) => r.path)).toEqual(['password']);
    expect(refusals(LoginRequest, { email: 'a@b.co', password: 'p'.repeat(200) })).toEqual([]);
  });
});
