import { describe, expect, it } from 'vitest';
import { syncPillView } from './sync-pill-view.ts';

describe('syncPillView', () => {
  it.each([
    [false, 0, 'offline', 'is-warn', 'sync', 'أوفلاين', false, 'أوفلاين، العمليات بتتحفظ على الجهاز'],
    [false, 2, 'offline', 'is-warn', 'sync', 'أوفلاين', false, 'أوفلاين، العمليات بتتحفظ على الجهاز، 2 في الانتظار'],
    [true, 3, 'syncing', 'is-warn', 'sync', 'بيزامن', true, 'متصل، 3 عملية في انتظار المزامنة. زامن دلوقتي'],
    [true, 0, 'connected', 'is-good', 'wifi', 'متصل', false, 'متصل'],
    // A count that is not positive counts as nothing pending.
    [true, -1, 'connected', 'is-good', 'wifi', 'متصل', false, 'متصل'],
  ])('online %s with %i pending', (online, pending, state, tone, icon, word, actionable, label) => {
    expect(syncPillView(online, pending)).toEqual({ state, tone, icon, word, actionable, label });
  });
});
