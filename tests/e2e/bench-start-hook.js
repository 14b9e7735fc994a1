// Run by the test build at the start of every document of the main window (MORVAT_TEST_PAGE_SCRIPT)
// for the cashier benchmark: records the page's own start, bridge calls and long tasks, in
// performance.now() milliseconds, into globalThis.__start. Not part of the program.
(() => {
  const start = { calls: [], longTasks: [], workspace: null };
  globalThis.__start = start;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) start.longTasks.push([e.startTime, e.duration]);
    }).observe({ entryTypes: ['longtask'] });
  } catch {
    // no long-task timing in this engine: the figure stays empty
  }
  const key = Symbol.for('morvat.bridge');
  let bridge;
  Object.defineProperty(globalThis, key, {
    configurable: true,
    get: () => bridge,
    set: (value) => {
      const invoke = value.invoke.bind(value);
      value.invoke = async (name, args) => {
        const t0 = performance.now();
        try {
          return await invoke(name, args);
        } finally {
          start.calls.push([name, t0, performance.now()]);
        }
      };
      bridge = value;
    },
  });
  const watch = () => {
    if (document.querySelector('.pos:not(.pos-booting) .workspace .grid .product')) start.workspace = performance.now();
    else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
})();
