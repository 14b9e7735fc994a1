// The engine reports "ResizeObserver loop limit exceeded" (newer engines: "ResizeObserver loop
// completed with undelivered notifications") when observed sizes changed again while it delivered
// observations; it delivers them in the next frame, so nothing is lost. The page's own observers
// never feed back (hooks/useTopBarFit.ts), so a report can only be such a benign one: it is noted
// once, as information, instead of reaching the program's log as an error every time.

const LOOP_REPORT = /^(Uncaught )?ResizeObserver loop/;

/** Installs the filter on `target`; answers the function that removes it. */
export function quietResizeObserverLoopReports(target: Window, note: (message: string) => void = console.info): () => void {
  let noted = false;
  const onError = (event: ErrorEvent) => {
    if (!LOOP_REPORT.test(event.message ?? '')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (noted) return;
    noted = true;
    note(`[layout] ${event.message} (benign, noted once)`);
  };
  target.addEventListener('error', onError);
  return () => target.removeEventListener('error', onError);
}
