import { useSyncExternalStore } from 'react';

export type NoticeTone = 'warning' | 'info';

export interface ShellNotice {
  id: number;
  text: string;
  tone: NoticeTone;
}

/** The shell's floating notices. Lives in the runtime, so notices outlive the screen that raised them. */
export class NoticeHub {
  private list: readonly ShellNotice[] = [];
  private nextId = 1;
  private readonly listeners = new Set<() => void>();

  /** A text already shown is not shown twice (a close tried again stays one notice). */
  push(text: string, tone: NoticeTone = 'warning'): void {
    if (this.list.some((notice) => notice.text === text)) return;
    this.list = [...this.list, { id: this.nextId, text, tone }];
    this.nextId += 1;
    this.notify();
  }

  dismiss(id: number): void {
    this.list = this.list.filter((notice) => notice.id !== id);
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** The same list object until the next change. */
  snapshot(): readonly ShellNotice[] {
    return this.list;
  }

  private notify() {
    for (const listener of [...this.listeners]) listener();
  }
}

export function useNotices(hub: NoticeHub): readonly ShellNotice[] {
  return useSyncExternalStore(
    (listener) => hub.subscribe(listener),
    () => hub.snapshot(),
  );
}
