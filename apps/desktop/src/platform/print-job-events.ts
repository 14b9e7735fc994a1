import type { Ipc } from './ipc';
import type { PrintJob } from './ipc-contract';

export type PrintJobListener = (job: PrintJob) => void;

/**
 * The page's one subscription to "print-job-updated", fanned out to every listener (the print
 * coordinator and each manual print waiting for its outcome). Listeners only ever see jobs that
 * passed the command wrapper's check.
 */
export class PrintJobEvents {
  private readonly listeners = new Set<PrintJobListener>();
  private unlisten: (() => void) | null = null;
  private starting: Promise<void> | null = null;

  /** Subscribes once; a second call does nothing. Rejects when the subscription cannot be made. */
  start(ipc: Ipc): Promise<void> {
    if (this.starting) return this.starting;
    this.starting = ipc.listen('print-job-updated', (job) => this.emit(job)).then(
      (unlisten) => {
        this.unlisten = unlisten;
      },
      (error: unknown) => {
        this.starting = null;
        throw error;
      },
    );
    return this.starting;
  }

  stop(): void {
    this.unlisten?.();
    this.unlisten = null;
    this.starting = null;
  }

  subscribe(listener: PrintJobListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  emit(job: PrintJob): void {
    for (const listener of [...this.listeners]) listener(job);
  }
}
