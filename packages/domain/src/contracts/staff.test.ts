import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { SetStaffPermissionCommand, StaffPinInputSchema, StaffPinSchema, isWeakPin } from './staff.ts';

describe('PINs', () => {
  it('unlocks with Arabic digits and surrounding spaces like ASCII', () => {
    expect(parsed(StaffPinInputSchema, ' ٤٨٢٩ ')).toBe('4829');
    expect(parsed(StaffPinInputSchema, '۴۸۲۹')).toBe('4829');
  });

  it.each(['482', '4829173', '48 29', 'abcd', ''])('refuses %j to unlock', (pin) => {
    expect(refusals(StaffPinInputSchema, pin)).toEqual([{ path: '', message: 'PIN must be 4 to 6 digits' }]);
  });

  it.each([
    ['2580', true],
    ['1212', true],
    ['7777', true],
    ['999999', true],
    ['3456', true],
    ['98765', true],
    ['123123', true],
    ['1235', false],
    ['2468', false],
    ['9012', false],
    ['4829', false],
  ])('%s is weak: %s', (pin, weak) => {
    expect(isWeakPin(pin)).toBe(weak);
  });

  it('lets an unlock PIN be weak but not a PIN the owner sets', () => {
    expect(parsed(StaffPinInputSchema, '1111')).toBe('1111');
    expect(refusals(StaffPinSchema, '١١١١')).toEqual([{ path: '', message: 'PIN is too weak' }]);
  });

  it('grants only delegable permissions', () => {
    const grant = (permission: string) => ({ command_id: id(1), expected_version: 1, permission, granted: true });
    expect(refusals(SetStaffPermissionCommand, grant('menu.availability'))).toEqual([]);
    expect(refusals(SetStaffPermissionCommand, grant('device.manage')).map((r) => r.path)).toEqual(['permission']);
  });
});
