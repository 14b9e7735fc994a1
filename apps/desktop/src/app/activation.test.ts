import { DEVICE_LABEL_STORAGE_KEY, DEVICE_STORAGE_KEY } from '@morvat/web/lib/device-storage';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVATION } from '../testing/fake-ipc';
import { branchOfActivation, clearActivationProjection, projectActivation } from './activation';

describe('activation projection', () => {
  beforeEach(() => localStorage.clear());

  it('mirrors the device, remembers the branch code, and clears only the device keys', () => {
    const remember = vi.fn();
    localStorage.setItem('morvat.branch-refs', '{"downtown":"b-1"}');
    projectActivation({ ...ACTIVATION, label: '' }, localStorage, remember);
    projectActivation({ ...ACTIVATION, label: '' }, localStorage, remember);
    expect(localStorage.getItem(DEVICE_STORAGE_KEY)).toBe(ACTIVATION.device_id);
    expect(localStorage.getItem(DEVICE_LABEL_STORAGE_KEY)).toBe('');
    expect(remember).toHaveBeenCalledWith('downtown', 'b-1');

    clearActivationProjection(localStorage);
    expect(localStorage.getItem(DEVICE_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(DEVICE_LABEL_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem('morvat.branch-refs')).toBe('{"downtown":"b-1"}');
  });

  it('takes the branch from the activation', () => {
    expect(branchOfActivation(ACTIVATION)).toEqual({ branchId: 'b-1', ref: 'downtown' });
  });

  it('survives a storage that refuses writes', () => {
    const full = { setItem: () => { throw new Error('QuotaExceededError'); }, removeItem: () => { throw new Error('x'); } } as unknown as Storage;
    expect(() => projectActivation(ACTIVATION, full)).not.toThrow();
    expect(() => clearActivationProjection(full)).not.toThrow();
  });
});
