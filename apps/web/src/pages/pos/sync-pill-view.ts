// What the top bar's connectivity pill shows: each state has its own word, so colour is never the
// only cue (the icon set has no offline icon, so "offline" keeps the sync icon and its word).

export type SyncPillState = 'offline' | 'syncing' | 'connected';

export interface SyncPillView {
  state: SyncPillState;
  tone: 'is-warn' | 'is-good';
  icon: 'sync' | 'wifi';
  word: string;
  /** Only "syncing" acts on a tap: it synchronises now. */
  actionable: boolean;
  label: string;
}

export function syncPillView(online: boolean, pendingCount: number): SyncPillView {
  const n = pendingCount > 0 ? pendingCount : 0;
  if (!online) {
    return {
      state: 'offline',
      tone: 'is-warn',
      icon: 'sync',
      word: 'أوفلاين',
      actionable: false,
      label: `أوفلاين، العمليات بتتحفظ على الجهاز${n > 0 ? `، ${n} في الانتظار` : ''}`,
    };
  }
  if (n > 0) {
    return {
      state: 'syncing',
      tone: 'is-warn',
      icon: 'sync',
      word: 'بيزامن',
      actionable: true,
      label: `متصل، ${n} عملية في انتظار المزامنة. زامن دلوقتي`,
    };
  }
  return { state: 'connected', tone: 'is-good', icon: 'wifi', word: 'متصل', actionable: false, label: 'متصل' };
}
