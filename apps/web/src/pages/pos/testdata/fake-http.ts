// The HTTP level shared by the POS's back-end test doubles: every request is recorded, and faults
// armed for the next matching requests fail them the ways a real network does: unreachable before
// anything happened ('network'), answer lost after applying ('drop'), a refusal with a status and
// code, or held until the test releases it (then answered, or failed for 'hold-network').
// A double answers in `route`.
import type { Platform, PlatformHttpRequest, PlatformHttpResponse } from '../../../platform/platform.ts';

export type Fault = 'network' | 'drop' | { status: number; code?: string } | 'hold' | 'hold-network';

export interface Recorded {
  method: string;
  path: string;
  body: Record<string, unknown> | undefined;
  ifNoneMatch?: string;
}

interface Armed {
  match: (request: Recorded) => boolean;
  fault: Fault;
  times: number;
}

export const json = (status: number, value: unknown, etag?: string): PlatformHttpResponse => ({
  status,
  text: JSON.stringify(value),
  ...(etag ? { etag } : {}),
});

export const refusal = (status: number, code = 'INTERNAL') =>
  json(status, { error: { code, message: code, correlation_id: 'c-1' } });

export abstract class FakeHttpBackEnd {
  readonly requests: Recorded[] = [];
  private readonly armed: Armed[] = [];
  private readonly held: Array<() => void> = [];

  /** Makes the next `times` requests that match (a path prefix, or a test) fail so. */
  fail(match: string | ((request: Recorded) => boolean), fault: Fault, times = 1): void {
    const test = typeof match === 'string' ? (r: Recorded) => r.path.startsWith(match) : match;
    this.armed.push({ match: test, fault, times });
  }

  /** Answers every held request now. */
  release(): void {
    for (const go of this.held.splice(0)) go();
  }

  readonly http = async (request: PlatformHttpRequest): Promise<PlatformHttpResponse> => {
    const recorded: Recorded = {
      method: request.method,
      path: request.path,
      body: request.body === undefined ? undefined : (JSON.parse(request.body) as Record<string, unknown>),
      ...(request.ifNoneMatch !== undefined ? { ifNoneMatch: request.ifNoneMatch } : {}),
    };
    this.requests.push(recorded);
    const armed = this.armed.find((a) => a.times > 0 && a.match(recorded));
    if (armed) armed.times -= 1;
    const fault = armed?.fault;
    if (fault === 'network') throw new TypeError('Failed to fetch');
    if (fault === 'hold' || fault === 'hold-network') await new Promise<void>((resolve) => this.held.push(resolve));
    if (fault === 'hold-network') throw new TypeError('Failed to fetch');
    if (typeof fault === 'object') return refusal(fault.status, fault.code);
    const answer = this.route(recorded);
    if (fault === 'drop') throw new TypeError('Failed to fetch');
    return answer;
  };

  platform(overrides: Partial<Platform> = {}): Platform {
    return {
      kind: 'browser',
      http: this.http,
      openOfflineStore: () => Promise.reject(new Error('not used')),
      printing: { printReceipt: () => 'dispatched', claimAutoPrint: () => true, ownsAutoPrint: false, ownsPrintLog: false },
      setBusy: () => undefined,
      clockTrusted: () => true,
      ...overrides,
    };
  }

  protected abstract route(request: Recorded): PlatformHttpResponse;
}
