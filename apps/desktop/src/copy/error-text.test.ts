import { ApiError } from '@morvat/web/api/client';
import { BY_CODE, SERVER_UNREACHABLE } from '@morvat/web/lib/messages';
import { describe, expect, it } from 'vitest';
import { IpcFailure } from '../platform/ipc';
import { COPY } from './copy';
import { apiErrorText, errorText } from './error-text';

describe('apiErrorText', () => {
  it.each([
    ['an API error by its code', new ApiError(0, 'NETWORK', 'network unavailable'), BY_CODE.NETWORK],
    ['an API error that did not come from the API', new ApiError(502, 'INTERNAL', 'Request failed'), SERVER_UNREACHABLE],
    ['a command failure', new IpcFailure('BUSY', 'busy'), null],
  ])('%s', (_name, error, text) => {
    expect(apiErrorText(error)).toBe(text);
  });
});

describe('errorText', () => {
  it.each([
    [new IpcFailure('OUTBOX_NOT_SETTLED', 'x'), 'outboxNotSettled'],
    [new IpcFailure('BUSY', 'x'), 'busyRefused'],
    [new IpcFailure('NOT_ACTIVATED', 'x'), 'genericError'],
    [new IpcFailure('PRINTER_NOT_FOUND', 'x'), 'genericError'],
    [{ code: 'BUSY', message: 'not an IpcFailure' }, 'genericError'],
    [new Error('boom'), 'genericError'],
  ] as const)('%o gives %s', (failure, key) => {
    expect(errorText(failure, COPY.en)).toBe(COPY.en[key]);
    expect(errorText(failure, COPY.ar)).toBe(COPY.ar[key]);
  });
});
