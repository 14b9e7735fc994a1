// The one JSON client of every back-end call of the web front end. It hands a raw
// exchange to the platform's transport and adds a time-out, cancellation, JSON coding
// and one error model. It never retries: a caller that gets NETWORK retries later with
// the same command_id, which the back end treats as the idempotency key.

import { z } from 'zod';
import { ErrorCodeSchema, type ErrorCode } from '@morvat/domain/errors';
import { getPlatform, type PlatformHttpMethod, type PlatformHttpResponse } from '../platform/platform.ts';

export const API_TIMEOUT_MS = 20_000;

/** No answer came: transport failure, time-out or cancellation. The command may or may not have been applied. */
export const NETWORK_CODE = 'NETWORK';
/**
 * The desktop's own proxy refused the request by its rules (path, method, body size,
 * argument record) before anything was sent. The outcome is certain: a retry of the
 * same request would be refused again, so this is not a network failure.
 */
export const REQUEST_REFUSED_CODE = 'REQUEST_REFUSED';

/** The codes with which the native proxy refuses a request before sending it. */
const LOCAL_REFUSAL_CODES: ReadonlySet<string> = new Set([
  'API_PATH_REJECTED',
  'API_METHOD_REJECTED',
  'BODY_TOO_LARGE',
  'INVALID_INPUT',
]);

export type ApiErrorCode = ErrorCode | typeof NETWORK_CODE | typeof REQUEST_REFUSED_CODE;

export const FieldErrorDetailSchema = z.object({ path: z.string().min(1), message: z.string().min(1) });

export const ApiErrorBodySchema = z.object({
  error: z.object({
    code: z.unknown().optional(),
    message: z.string(),
    correlation_id: z.string(),
    details: z.unknown().optional(),
  }),
});

export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly code: ApiErrorCode;
  readonly details?: unknown;
  readonly correlationId?: string;

  constructor(status: number, code: ApiErrorCode, message: string, details?: unknown, correlationId?: string) {
    super(message);
    this.status = status;
    this.code = code;
    if (details !== undefined) this.details = details;
    if (correlationId !== undefined) this.correlationId = correlationId;
  }

  /** Field path to message for the field-level items of details; the first message for a path wins. */
  fieldErrors(): Record<string, string> {
    const out: Record<string, string> = {};
    if (!Array.isArray(this.details)) return out;
    for (const item of this.details) {
      const parsed = FieldErrorDetailSchema.safeParse(item);
      if (parsed.success && !(parsed.data.path in out)) out[parsed.data.path] = parsed.data.message;
    }
    return out;
  }
}

export interface ApiRequestOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
}

export type ConditionalResult<T> = { changed: false } | { changed: true; data: T; etag: string | null };

/**
 * What a transport rejection becomes. A refusal by the desktop proxy's own rules keeps
 * its certainty (REQUEST_REFUSED, the proxy's code in details); everything else is
 * NETWORK, because nothing says the back end did not get the request.
 */
function transportFailure(cause: unknown, signal: AbortSignal): ApiError {
  if (!signal.aborted && typeof cause === 'object' && cause !== null) {
    const { code, message } = cause as { code?: unknown; message?: unknown };
    if (typeof code === 'string' && LOCAL_REFUSAL_CODES.has(code)) {
      return new ApiError(0, REQUEST_REFUSED_CODE, typeof message === 'string' ? message : code, { code });
    }
  }
  return new ApiError(0, NETWORK_CODE, 'network unavailable');
}

async function exchange(
  method: PlatformHttpMethod,
  path: string,
  body: string | undefined,
  ifNoneMatch: string | undefined,
  options: ApiRequestOptions,
): Promise<PlatformHttpResponse> {
  const controller = new AbortController();
  const callerSignal = options.signal;
  const forwardAbort = () => controller.abort();
  if (callerSignal?.aborted) controller.abort();
  else callerSignal?.addEventListener('abort', forwardAbort, { once: true });
  const timer = setTimeout(() => controller.abort(), options.timeoutMs ?? API_TIMEOUT_MS);
  const signal = controller.signal;
  // A transport that ignores the signal must still fail on time.
  const aborted = new Promise<never>((_, reject) => {
    if (signal.aborted) reject(signal.reason);
    else signal.addEventListener('abort', () => reject(signal.reason), { once: true });
  });
  try {
    const request = {
      method,
      path,
      signal,
      ...(body !== undefined ? { body } : {}),
      ...(ifNoneMatch !== undefined ? { ifNoneMatch } : {}),
    };
    const answer = new Promise<PlatformHttpResponse>((resolve, reject) => {
      try {
        Promise.resolve(getPlatform().http(request)).then(resolve, reject);
      } catch (error) {
        reject(error);
      }
    });
    return await Promise.race([answer, aborted]);
  } catch (cause) {
    throw transportFailure(cause, signal);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', forwardAbort);
    aborted.catch(() => undefined);
  }
}

function parseAnswer<T>(response: PlatformHttpResponse): T {
  const { status, text } = response;
  if (status === 204) return undefined as T;
  let value: unknown;
  try {
    value = text === '' ? null : JSON.parse(text);
  } catch {
    throw new ApiError(status, 'INTERNAL', 'Unexpected response');
  }
  if (status >= 200 && status <= 299) return value as T;
  const body = ApiErrorBodySchema.safeParse(value);
  if (!body.success) throw new ApiError(status, 'INTERNAL', 'Request failed');
  const { error } = body.data;
  const code = ErrorCodeSchema.safeParse(error.code);
  throw new ApiError(status, code.success ? code.data : 'INTERNAL', error.message, error.details, error.correlation_id);
}

export async function api<T = unknown>(
  method: PlatformHttpMethod,
  path: string,
  body?: unknown,
  options: ApiRequestOptions = {},
): Promise<T> {
  const text = body === undefined ? undefined : JSON.stringify(body);
  return parseAnswer<T>(await exchange(method, path, text, undefined, options));
}

export async function apiGetIfChanged<T = unknown>(
  path: string,
  etag: string | null,
  options: ApiRequestOptions = {},
): Promise<ConditionalResult<T>> {
  const response = await exchange('GET', path, undefined, etag ? etag : undefined, options);
  if (response.status === 304) return { changed: false };
  return { changed: true, data: parseAnswer<T>(response), etag: response.etag ?? null };
}
