import { describe, expect, it } from 'vitest';
import { paidOrdersOf } from './paid-orders.ts';

const paid = (id: string, confirmed: string | null, created = '2026-07-01T08:00:00Z', status = 'completed') => ({
  id,
  status,
  confirmed_at: confirmed,
  created_at: created,
});

describe('paidOrdersOf', () => {
  it('orders paid checks by the moment they were confirmed, whatever the offset or fraction of the text', () => {
    const orders = [
      paid('utc', '2026-07-01T21:30:00Z'),
      // Later than "utc" though its text sorts first.
      paid('cairo', '2026-07-02T00:45:00.000+03:00'),
      paid('early', '2026-07-01T09:00:00.5Z'),
      paid('no-confirm', null, '2026-07-01T22:00:00Z'),
      paid('open', '2026-07-02T10:00:00Z', undefined, 'confirmed'),
      paid('junk', 'yesterday'),
    ];
    expect(paidOrdersOf(orders).map((o) => o.id)).toEqual(['no-confirm', 'cairo', 'utc', 'early', 'junk']);
  });

  it('keeps at most 20', () => {
    const orders = Array.from({ length: 25 }, (_, i) => paid(`o${i}`, new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString()));
    const shown = paidOrdersOf(orders);
    expect(shown).toHaveLength(20);
    expect(shown[0]!.id).toBe('o24');
  });
});
