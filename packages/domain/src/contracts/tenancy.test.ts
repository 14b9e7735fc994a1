import { describe, expect, it } from 'vitest';
import { id, parsed, refusals } from '../testing/contracts.ts';
import { BranchDto, BranchSettings, CreateBranchCommand, isBranchPublicCode } from './tenancy.ts';

const settings = (extra: object = {}) => ({
  name: 'Nile Branch',
  phone: null,
  dine_in_enabled: true,
  takeaway_enabled: true,
  dine_in_payment_timing: 'pay_later',
  takeaway_payment_timing: 'pay_first',
  receipt_footer: '',
  ...extra,
});

describe('branch public codes', () => {
  it.each([
    ['0123456789', true],
    ['abcdefghjk', true],
    ['mnpqrstvwx', true],
    ['abcdefghik', false],
    ['abcdefghjl', false],
    ['abcdefghjo', false],
    ['abcdefghju', false],
    ['ABCDEFGHJK', false],
    ['abcdefghj', false],
    ['abcdefghjkm', false],
  ])('%s is a code: %s', (code, ok) => {
    expect(isBranchPublicCode(code)).toBe(ok);
  });
});

describe('BranchDto', () => {
  it('reads absent guest switches as off', () => {
    const branch = parsed(BranchDto, {
      id: 'b',
      public_code: '0123456789',
      cafe_id: 'c',
      version: 1,
      timezone: 'Africa/Cairo',
      currency: 'EGP',
      locale: 'ar-EG',
      settings: { ...settings(), phone: '+201001234567' },
      created_at: 't',
      updated_at: 't',
    });
    expect(branch).toMatchObject({ table_calls_enabled: false, qr_ordering_enabled: false });
  });
});

describe('branch settings', () => {
  it('needs one service mode, reported at takeaway_enabled', () => {
    expect(refusals(BranchSettings, settings({ dine_in_enabled: false, takeaway_enabled: false }))).toEqual([
      { path: 'takeaway_enabled', message: 'at least one service mode must be enabled' },
    ]);
  });

  it.each([
    ['   ', null],
    [' +20 (100) 123-4567 ', '+201001234567'],
    ['٠١٠٠١٢٣٤٥٦٧', '01001234567'],
  ])('stores the phone %j as %j', (phone, stored) => {
    expect(parsed(BranchSettings, settings({ phone })).phone).toBe(stored);
  });

  it('refuses a phone of 7 digits and requires the key', () => {
    expect(refusals(BranchSettings, settings({ phone: '1234567' }))).toEqual([
      { path: 'phone', message: 'must be a phone number of 8 to 15 digits' },
    ]);
    const { phone: _drop, ...withoutPhone } = settings();
    expect(refusals(BranchSettings, withoutPhone).map((r) => r.path)).toEqual(['phone']);
  });

  it('keeps inner lines of the footer and bounds it in UTF-16 units', () => {
    expect(parsed(BranchSettings, settings({ receipt_footer: '  Thanks!\n  See you  ' })).receipt_footer).toBe('Thanks!\n  See you');
    expect(refusals(BranchSettings, settings({ receipt_footer: '😀'.repeat(101) })).map((r) => r.path)).toEqual(['receipt_footer']);
  });

  it('defaults a new branch phone to null', () => {
    expect(parsed(CreateBranchCommand, { command_id: id(1), name: 'Zamalek' }).phone).toBeNull();
    expect(refusals(CreateBranchCommand, { command_id: id(1), name: 'Z' })).toEqual([
      { path: 'name', message: 'must be at least 2 characters' },
    ]);
  });
});
