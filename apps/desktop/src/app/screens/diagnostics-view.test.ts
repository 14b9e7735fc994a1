import { describe, expect, it } from 'vitest';
import type { OutboxItem, OutboxItemStatus } from '@morvat/offline/offline-store';
import type { SyncResolution } from '@morvat/domain/contracts/sync';
import { gigabytes, syncHealth } from './diagnostics-view';

/** An outbox item with only the members syncHealth reads. */
const item = (status: OutboxItemStatus, resolution?: SyncResolution | null) =>
  ({ status, ...(resolution !== undefined ? { resolution } : {}) }) as OutboxItem;

describe('syncHealth', () => {
  it.each([
    ['an empty outbox', [], { pending: 0, review: 0 }],
    ['pending, syncing and unknown wait', [item('pending'), item('syncing'), item('unknown')], { pending: 3, review: 0 }],
    ['2 pending and 1 unresolved rejected', [item('pending'), item('pending'), item('rejected')], { pending: 2, review: 1 }],
    ['a conflict without a resolution (null or absent)', [item('conflict', null), item('conflict')], { pending: 0, review: 2 }],
    ['resolved refusals and accepted items count nowhere', [item('rejected', 'kept'), item('conflict', 'discarded'), item('accepted'), item('accepted')], { pending: 0, review: 0 }],
  ])('%s', (_name, items, expected) => {
    expect(syncHealth(items)).toEqual(expected);
  });
});

describe('gigabytes', () => {
  it.each([
    [0, '0.0'],
    [1_234_567_890, '1.2'],
    [1_250_000_000, '1.3'],
    [999_999_999_999, '1000.0'],
    [49_999_999, '0.0'],
    [50_000_000, '0.1'],
  ])('%d bytes are %s', (bytes, text) => {
    expect(gigabytes(bytes)).toBe(text);
  });
});
