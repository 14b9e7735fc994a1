import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, FakeNative, printJob } from '../testing/fake-ipc';
import type { PrintJob, PrintRecovery } from '../platform/ipc-contract';
import { PrintJobEvents } from '../platform/print-job-events';
import { enqueueTestPrint, PrintCoordinator, RECEIPT_WAIT_MS, type AutoPrintPrefs } from './print-coordinator';

const DEVICE = 'd-1';
const T0 = 1_700_000_000_000;

const receipt = (settlementId: string, payments: unknown[] = [{ method: 'cash', amount_minor: 500 }]) => ({
  id: `r-${settlementId}`,
  branch_id: 'b-1',
  settlement_id: settlementId,
  receipt_number: 12,
  business_date: '2026-03-05',
  content: { total_minor: 500, payments },
  issued_at: '2026-03-05T10:00:00.000Z',
});

function job(overrides: Partial<PrintJob>): PrintJob {
  const now = Date.now();
  return printJob({ id: 'j-s1', kind: 'auto', settlement_id: 's1', receipt_id: null, status: 'awaiting_receipt', created_at: now, updated_at: now, ...overrides });
}

/** The native print commands over an in-memory job table, the back end's receipts and the coordinator. */
function setup(options: { prefs?: AutoPrintPrefs; recovery?: Partial<PrintRecovery>; unreported?: unknown[]; bootstrap?: () => Promise<unknown> } = {}) {
  const jobs = new Map<string, PrintJob>();
  const issued = new Map<string, ReturnType<typeof receipt>>();
  let prefs = options.prefs ?? { autoPrint: true, copies: 2 };
  const native = new FakeNative({
    print_recovery_take: () => ({ ambiguous: [], expired: [], resumable: [], ...options.recovery }),
    print_attempts_unreported: () => options.unreported ?? [],
    print_attempt_mark: () => null,
    print_enqueue_auto: (args) => {
      const settlementId = args['settlement_id'] as string;
      const existing = [...jobs.values()].find((j) => j.settlement_id === settlementId);
      if (existing) return { job: existing, created: false };
      const created = job({ id: `j-${settlementId}`, settlement_id: settlementId, copies: args['copies'] as number });
      jobs.set(created.id, created);
      return { job: created, created: true };
    },
    print_attach_receipt: (args) => {
      const stored = jobs.get(args['job_id'] as string)!;
      if (stored.status !== 'awaiting_receipt') throw { code: 'PRINT_JOB_ILLEGAL_TRANSITION', message: 'no' };
      const attached = { ...stored, status: 'queued' as const, receipt_id: args['receipt_id'] as string };
      jobs.set(attached.id, attached);
      return attached;
    },
  });
  const fetchSeconds: number[] = [];
  const api = vi.fn(async (_method: string, path: string, _body?: unknown) => {
    if (path.endsWith('/print-attempts')) return {};
    fetchSeconds.push((Date.now() - T0) / 1000);
    const settlementId = decodeURIComponent(path.split('/')[3]!);
    const found = issued.get(settlementId);
    if (!found) throw new Error('receipt not issued yet');
    return { receipt: found };
  });
  const events = new PrintJobEvents();
  const onAmbiguousJobs = vi.fn();
  let ids = 0;
  const coordinator = new PrintCoordinator({
    ipc: native.ipc,
    events,
    api,
    branchId: 'b-1',
    deviceId: DEVICE,
    loadPrefs: () => prefs,
    loadBootstrap: options.bootstrap ?? (() => Promise.resolve({ branch: { settings: { name: 'وسط البلد', receipt_footer: 'شكراً' } } })),
    onAmbiguousJobs,
    newId: () => `new-${++ids}`,
  });
  const fetches = () => api.mock.calls.filter(([, path]) => path.endsWith('/receipt'));
  const update = (changed: PrintJob) => {
    jobs.set(changed.id, changed);
    events.emit(changed);
  };
  const internals = coordinator as unknown as { status: Map<string, unknown>; orders: Map<string, unknown>; fetching: Set<string> };
  return {
    native,
    api,
    jobs,
    issued,
    fetchSeconds,
    coordinator,
    onAmbiguousJobs,
    fetches,
    update,
    internals,
    setPrefs: (next: AutoPrintPrefs) => {
      prefs = next;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('automatic print of a settled sale', () => {
  it('with autoPrint off makes no job and fetches nothing; turning it on affects the next sale', async () => {
    const env = setup({ prefs: { autoPrint: false, copies: 1 } });
    await env.coordinator.start();
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    await settle();
    expect(env.native.called('print_enqueue_auto')).toEqual([]);
    expect(env.fetches()).toEqual([]);
    env.setPrefs({ autoPrint: true, copies: 3 });
    env.coordinator.saleSettled({ settlementId: 's2', orders: [] });
    await settle();
    expect(env.native.called('print_enqueue_auto')).toMatchObject([{ settlement_id: 's2', copies: 3 }]);
  });

  it('attaches the receipt with the orders snapshot, the slip texts and a drawer pulse for cash', async () => {
    const env = setup();
    await env.coordinator.start();
    const orders = [{ id: 'o-1', lines: [{ id: 'l-1', status: 'active' }] }];
    env.issued.set('s1', receipt('s1'));
    env.coordinator.saleSettled({ settlementId: 's1', orders });
    await settle();
    expect(env.native.called('print_enqueue_auto')).toEqual([
      { job_id: 'new-1', settlement_id: 's1', copies: 2, context: { orders } },
    ]);
    const [attach] = env.native.called('print_attach_receipt');
    expect(attach).toEqual({
      job_id: 'j-s1',
      receipt_id: 'r-s1',
      payload: {
        receipt: receipt('s1'),
        orders,
        branchName: 'وسط البلد',
        footer: 'شكراً',
        copies: 2,
        source: 'sale',
        deviceId: DEVICE,
      },
      open_drawer: true,
    });
    expect(env.internals.orders.size).toBe(0);
  });

  it.each([
    ['a card payment', [{ method: 'card_external' }]],
    ['an unreadable payment', [{ method: 'cash' }, {}]],
  ])('attaches a receipt paid with %s without a drawer pulse', async (_, payments) => {
    const env = setup();
    env.issued.set('s1', receipt('s1', payments));
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    await settle();
    expect(env.native.called('print_attach_receipt')[0]).toMatchObject({ open_drawer: false });
  });

  it('fetches at once, then after 2, 4, 8, 16 and 30 s pauses until the window closes, never attaching', async () => {
    const env = setup();
    env.coordinator.saleSettled({ settlementId: 's 1/x', orders: [] });
    await settle();
    await vi.advanceTimersByTimeAsync(RECEIPT_WAIT_MS + 60_000);
    const expected = [0, 2, 6, 14, 30];
    for (let t = 60; t < 600; t += 30) expected.push(t);
    expect(env.fetchSeconds).toEqual(expected);
    expect(env.fetches()[0]![1]).toBe('/v1/settlements/s%201%2Fx/receipt');
    expect(env.native.called('print_attach_receipt')).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    expect(env.internals.fetching.size + env.internals.orders.size + env.internals.status.size).toBe(0);
  });
});

describe('repeats and the window', () => {
  it('a second saleSettled while the receipt is fetched sends nothing; after the attach it gets the job back and fetches nothing', async () => {
    const env = setup();
    const orders = [{ id: 'o-1', lines: [] }];
    env.coordinator.saleSettled({ settlementId: 's1', orders });
    await settle();
    env.coordinator.saleSettled({ settlementId: 's1', orders });
    await settle();
    expect(env.native.called('print_enqueue_auto')).toHaveLength(1);
    env.issued.set('s1', receipt('s1'));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(env.native.called('print_attach_receipt')).toHaveLength(1);
    const fetched = env.fetches().length;
    env.coordinator.saleSettled({ settlementId: 's1', orders });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(env.native.called('print_enqueue_auto')).toHaveLength(2);
    expect(env.fetches()).toHaveLength(fetched);
    expect(env.internals.orders.size).toBe(0);
  });

  it('a sale without orders sends the stored snapshot, or an empty list', async () => {
    const env = setup({ prefs: { autoPrint: true, copies: 1 } });
    const orders = [{ id: 'o-1', lines: [] }];
    env.coordinator.saleSettled({ settlementId: 's1', orders });
    await settle();
    // The first enqueue failed on the native side: the retry of the sale carries no orders.
    env.native.on('print_enqueue_auto', () => {
      throw { code: 'STORE_SQLITE', message: 'local database error: busy' };
    });
    env.coordinator.saleSettled({ settlementId: 's2', orders });
    await settle();
    expect(console.error).toHaveBeenCalledWith('[print] auto print failed', expect.objectContaining({ code: 'STORE_SQLITE' }));
    expect(env.internals.orders.has('s2')).toBe(false);
    env.native.on('print_enqueue_auto', (args) => ({ job: job({ id: 'j-3', settlement_id: args['settlement_id'] as string }), created: true }));
    env.coordinator.saleSettled({ settlementId: 's2', orders: [] });
    await settle();
    expect(env.native.called('print_enqueue_auto').at(-1)).toMatchObject({ settlement_id: 's2', context: { orders: [] } });
    env.coordinator.stop();
  });

  it('tests the window before each fetch only: a receipt from a fetch started inside it is attached', async () => {
    const env = setup();
    await env.coordinator.start();
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    await settle();
    // The last fetch starts at 570 s; its answer takes 40 s and arrives after the window.
    await vi.advanceTimersByTimeAsync(569_000);
    let startedAt = 0;
    env.api.mockImplementationOnce(() => {
      startedAt = Date.now() - T0;
      return new Promise((resolve) => setTimeout(() => resolve({ receipt: receipt('s1') }), 40_000));
    });
    await vi.advanceTimersByTimeAsync(45_000);
    expect(startedAt).toBe(570_000);
    expect(Date.now() - T0).toBeGreaterThan(RECEIPT_WAIT_MS);
    expect(env.native.called('print_attach_receipt')).toHaveLength(1);
  });

  it('a resumed job created a whole window before the start is not fetched', async () => {
    const stale = job({ created_at: T0 - RECEIPT_WAIT_MS });
    const env = setup({ recovery: { resumable: [{ job: stale, context: { orders: [] } }] } });
    await env.coordinator.start();
    await settle();
    expect(env.fetches()).toEqual([]);
    expect(env.internals.fetching.size + env.internals.orders.size + env.internals.status.size).toBe(0);
  });

  it('an expiry announced during a fetch stops the loop; the receipt fetched then is not attached', async () => {
    const env = setup();
    await env.coordinator.start();
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    await settle();
    const answer = deferred<{ receipt: ReturnType<typeof receipt> }>();
    env.api.mockImplementationOnce(() => answer.promise);
    await vi.advanceTimersByTimeAsync(2_000);
    env.update(job({ status: 'expired' }));
    answer.resolve({ receipt: receipt('s1') });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(env.native.called('print_attach_receipt')).toEqual([]);
    expect(env.fetches()).toHaveLength(2);
  });

  it('stop ends every loop at once and leaves no timer', async () => {
    const env = setup();
    await env.coordinator.start();
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    env.coordinator.saleSettled({ settlementId: 's2', orders: [] });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(vi.getTimerCount()).toBe(2);
    env.coordinator.stop();
    await settle();
    expect(vi.getTimerCount()).toBe(0);
    expect(env.internals.fetching.size).toBe(0);
  });
});

describe('slip texts', () => {
  it.each([
    ['missing', () => Promise.resolve(null), false],
    ['unreadable', () => Promise.reject(new Error('store closed')), true],
    ['without settings', () => Promise.resolve({ branch: {} }), false],
  ])('a %s bootstrap prints an empty branch name and footer', async (_, bootstrap, logged) => {
    const env = setup({ bootstrap });
    env.issued.set('s1', receipt('s1'));
    env.coordinator.saleSettled({ settlementId: 's1', orders: [] });
    await settle();
    expect(env.native.called('print_attach_receipt')[0]!['payload']).toMatchObject({ branchName: '', footer: '' });
    if (logged) expect(console.error).toHaveBeenCalledWith('[print] load bootstrap for receipt failed', expect.any(Error));
  });
});

describe('start', () => {
  it('resumes waiting jobs with their stored lines, announces cut-off jobs once and reports attempts one after another', async () => {
    const env = setup({
      recovery: {
        ambiguous: [job({ id: 'a-1', status: 'ambiguous' }), job({ id: 'a-2', status: 'ambiguous' })],
        expired: [job({ id: 'e-1', status: 'expired' })],
        resumable: [
          { job: job({ id: 'j-s1', settlement_id: 's1' }), context: { orders: [{ id: 'o-1', lines: [] }] } },
          { job: job({ id: 'j-s2', settlement_id: 's2' }), context: { orders: 'damaged' } },
        ],
      },
      unreported: [
        { job_id: 'u-1', receipt_id: 'r-u1', outcome: 'failed' },
        { job_id: 'u-2', receipt_id: 'r-u2', outcome: 'printed' },
      ],
    });
    let marks = 0;
    env.native.on('print_attempt_mark', () => {
      if (++marks === 1) throw { code: 'STORE_SQLITE', message: 'local database error: busy' };
      return null;
    });
    env.issued.set('s1', receipt('s1'));
    env.issued.set('s2', receipt('s2'));
    await env.coordinator.start();
    await settle();
    expect(env.onAmbiguousJobs.mock.calls).toEqual([[2]]);
    const attached = env.native.called('print_attach_receipt');
    expect(attached.map((a) => (a['payload'] as { orders: unknown[] }).orders)).toEqual([[{ id: 'o-1', lines: [] }], []]);
    expect(env.native.called('print_attempt_mark')).toEqual([
      { job_id: 'u-1', result: 'acknowledged' },
      { job_id: 'u-2', result: 'acknowledged' },
    ]);
    expect(console.error).toHaveBeenCalledWith('[print] report attempt failed', expect.objectContaining({ code: 'STORE_SQLITE' }));
  });

  it('subscribes once over two starts; a second start resumes the jobs it is given again', async () => {
    const waiting = job({ id: 'j-s1', settlement_id: 's1' });
    const env = setup({ recovery: { resumable: [{ job: waiting, context: {} }] } });
    await env.coordinator.start();
    env.coordinator.stop();
    await env.coordinator.start();
    await settle();
    expect(env.fetches()).toHaveLength(2);
    env.update(job({ id: 'm-1', kind: 'manual', receipt_id: 'r-m', status: 'dispatched' }));
    await settle();
    expect(env.api.mock.calls.filter(([, path]) => path.endsWith('/print-attempts'))).toHaveLength(1);
  });

  it('rejects when the recovery take rejects and keeps its subscription', async () => {
    const env = setup();
    env.native.on('print_recovery_take', () => {
      throw { code: 'INTERNAL', message: 'background task failed: x' };
    });
    await expect(env.coordinator.start()).rejects.toMatchObject({ code: 'INTERNAL' });
    env.update(job({ id: 'm-1', kind: 'manual', receipt_id: 'r-m', status: 'failed' }));
    await settle();
    expect(env.native.called('print_attempt_mark')).toEqual([{ job_id: 'm-1', result: 'acknowledged' }]);
  });
});

describe('job updates', () => {
  it.each<[Partial<PrintJob>, string | null]>([
    [{ kind: 'manual', receipt_id: 'r-1', status: 'dispatched' }, 'printed'],
    [{ kind: 'auto', receipt_id: 'r-1', status: 'ambiguous' }, 'failed'],
    [{ kind: 'test', receipt_id: null, status: 'dispatched' }, null],
    [{ kind: 'manual', receipt_id: null, status: 'failed' }, null],
    [{ kind: 'auto', receipt_id: 'r-1', status: 'expired' }, null],
    [{ kind: 'manual', receipt_id: 'r-1', status: 'cancelled' }, null],
    [{ kind: 'manual', receipt_id: 'r-1', status: 'printing' }, null],
  ])('%j is reported as %s', async (overrides, outcome) => {
    const env = setup();
    await env.coordinator.start();
    env.update(job({ id: 'x-1', ...overrides }));
    await settle();
    const posts = env.api.mock.calls.filter(([, path]) => path.endsWith('/print-attempts'));
    if (outcome === null) expect(posts).toEqual([]);
    else expect(posts).toEqual([['POST', '/v1/receipts/r-1/print-attempts', { command_id: 'x-1', receipt_id: 'r-1', device_id: DEVICE, outcome }]]);
  });

  it('after 1,000 sales whose jobs ended, nothing is kept', async () => {
    const env = setup();
    await env.coordinator.start();
    const attach = env.native.handlers.get('print_attach_receipt')!;
    let overtake = false;
    const finish = (attached: PrintJob, n: number) => {
      env.update({ ...attached, status: 'printing' });
      env.update({ ...attached, status: n % 2 ? 'dispatched' : 'failed' });
    };
    let n = 0;
    // Half the time the worker's updates arrive before the attach's own answer.
    env.native.on('print_attach_receipt', (args) => {
      const attached = attach(args) as PrintJob;
      if (overtake) finish(attached, n);
      return attached;
    });
    for (; n < 1_000; n++) {
      const settlementId = `s${n}`;
      overtake = n % 4 < 2;
      env.issued.set(settlementId, receipt(settlementId));
      env.coordinator.saleSettled({ settlementId, orders: [{ id: `o-${n}`, lines: [] }] });
      await settle();
      if (!overtake) finish(env.jobs.get(`j-${settlementId}`)!, n);
      // The cashier may load the receipt again after it printed.
      if (n % 3 === 0) env.coordinator.saleSettled({ settlementId, orders: [] });
      await settle();
    }
    expect(env.native.called('print_attach_receipt')).toHaveLength(1_000);
    expect(env.internals.status.size).toBe(0);
    expect(env.internals.orders.size).toBe(0);
    expect(env.internals.fetching.size).toBe(0);
  });
});

describe('enqueueTestPrint', () => {
  it('queues the labelled test slip under the given id', async () => {
    const native = new FakeNative({ print_enqueue_test: () => job({ id: 't-1', kind: 'test', settlement_id: null, status: 'queued' }) });
    await expect(enqueueTestPrint(native.ipc, null, 't-1')).resolves.toMatchObject({ id: 't-1', kind: 'test' });
    const [args] = native.called('print_enqueue_test');
    expect(args).toMatchObject({ job_id: 't-1', payload: { branchName: 'تجربة طباعة', copies: 1, source: 'reprint', deviceId: null } });
    expect((args!['payload'] as { receipt: { issued_at: string } }).receipt.issued_at).toBe(new Date(T0).toISOString());
  });
});
