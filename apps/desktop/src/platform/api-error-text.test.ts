import { ApiError } from '@morvat/web/api/client';
import { BY_CODE, SERVER_UNREACHABLE } from '@morvat/web/lib/messages';
import { describe, expect, it } from 'vitest';
import { apiErrorText } from './api-error-text';
import { IpcFailure } from './ipc';

describe('apiErrorText', () => {
  it.each([
    ['an API error by its code', new ApiError(0, 'NETWORK', 'network unavailable'), BY_CODE.NETWORK],
    ['an API error that did not come from the API', new ApiError(502, 'INTERNAL', 'Request failed'), SERVER_UNREACHABLE],
    ['a command failure', new IpcFailure('BUSY', 'busy'), null],
  ])('%s', (_name, error, text) => {
    expect(apiErrorText(error)).toBe(text);
  });
});
