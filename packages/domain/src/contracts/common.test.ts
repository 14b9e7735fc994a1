import { describe, expect, it } from 'vitest';
import { refusals } from '../testing/contracts.ts';
import { commandId, displayName, isUuid } from './common.ts';

describe('uuid', () => {
  it.each([
    ['8c0b2a4e-1f3d-4b6a-9c2e-000000000001', true],
    ['8C0B2A4E-1F3D-4B6A-BC2E-000000000001', true],
    ['8c0b2a4e-1f3d-1b6a-8c2e-000000000001', true],
    ['8c0b2a4e-1f3d-8b6a-ac2e-000000000001', true],
    ['00000000-0000-0000-0000-000000000000', true],
    ['ffffffff-ffff-ffff-ffff-ffffffffffff', true],
    ['FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF', false],
    ['8c0b2a4e-1f3d-0b6a-9c2e-000000000001', false],
    ['8c0b2a4e-1f3d-9b6a-9c2e-000000000001', false],
    ['8c0b2a4e-1f3d-4b6a-7c2e-000000000001', false],
    ['8c0b2a4e1f3d4b6a9c2e000000000001', false],
    ['{8c0b2a4e-1f3d-4b6a-9c2e-000000000001}', false],
  ])('%s is a UUID: %s', (value, ok) => {
    expect(isUuid(value)).toBe(ok);
  });

  it('refuses a bad command id with its own message', () => {
    expect(refusals(commandId, '8c0b2a4e-1f3d-0b6a-9c2e-000000000001')).toEqual([
      { path: '', message: 'command_id must be a UUID' },
    ]);
  });
});

describe('displayName', () => {
  const name = displayName(2, 5);
  it.each([
    ['  ab  ', 'ab'],
    ['a\u00A0\u00A0b', 'a b'],
    ['😀😀', '😀😀'],
  ])('keeps %j as %j', (input, output) => {
    expect(name.parse(input)).toBe(output);
  });

  it.each([
    ['a', 'must be at least 2 characters'],
    ['\u200B\u200B\u200B', 'must be at least 2 characters'],
    ['abcdef', 'must be at most 5 characters'],
    ['😀😀😀', 'must be at most 5 characters'],
    ['ab\u202Ecd', 'contains unsupported characters'],
  ])('refuses %j: %s', (input, message) => {
    expect(refusals(name, input)).toEqual([{ path: '', message }]);
  });
});
