import { describe, expect, it } from 'vitest';
import { CommandAttempts, newCommandId } from './command-id';

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('command ids', () => {
  it('are fresh version-4 UUIDs', () => {
    const ids = new Set(Array.from({ length: 50 }, newCommandId));
    expect(ids.size).toBe(50);
    for (const value of ids) expect(value).toMatch(V4);
  });

  it('replay an unchanged body, renew on an edit, and start over after completion', () => {
    const attempts = new CommandAttempts();
    const first = attempts.idFor('device.register:b1', { label: 'Counter', kind: 'primary' });
    expect(attempts.idFor('device.register:b1', { label: 'Counter', kind: 'primary' })).toBe(first);

    const edited = attempts.idFor('device.register:b1', { label: 'Counter 2', kind: 'primary' });
    expect(edited).not.toBe(first);
    // Going back to the first body is a new command too: only the latest attempt is remembered.
    expect(attempts.idFor('device.register:b1', { label: 'Counter', kind: 'primary' })).not.toBe(first);

    const other = attempts.idFor('device.register:b2', { label: 'Counter', kind: 'primary' });
    attempts.complete('device.register:b1');
    const renewed = attempts.idFor('device.register:b1', { label: 'Counter', kind: 'primary' });
    expect(new Set([first, edited, other, renewed]).size).toBe(4);
    expect(attempts.idFor('device.register:b2', { label: 'Counter', kind: 'primary' })).toBe(other);
  });

  it('fingerprint numbers and nulls too', () => {
    const attempts = new CommandAttempts();
    const id = attempts.idFor('device.promote:d1', 3);
    expect(attempts.idFor('device.promote:d1', 3)).toBe(id);
    expect(attempts.idFor('device.promote:d1', 4)).not.toBe(id);
    const none = attempts.idFor('x', undefined);
    expect(attempts.idFor('x', undefined)).toBe(none);
    expect(attempts.idFor('x', null)).not.toBe(none);
  });
});
