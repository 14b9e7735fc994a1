import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/client.ts';
import { ErrorCodes } from '@morvat/domain/errors';
import { MoneyError } from '@morvat/domain/money';
import { BY_CODE, SERVER_UNREACHABLE, UserFacingError, messageFor, userMessage } from './messages.ts';

describe('messageFor', () => {
  it.each([
    ['INTERNAL with a correlation id', new ApiError(500, 'INTERNAL', 'x', undefined, 'corr'), BY_CODE.INTERNAL],
    ['INTERNAL without one (not the API itself)', new ApiError(502, 'INTERNAL', 'Request failed'), SERVER_UNREACHABLE],
    ['NETWORK', new ApiError(0, 'NETWORK', 'network unavailable'), 'مفيش اتصال بالسيرفر. اتأكد من النت وجرّب تاني — مفيش حاجة هتتكرر.'],
    ['a local refusal by the proxy', new ApiError(0, 'REQUEST_REFUSED', 'body too large'), BY_CODE.INTERNAL],
    ['a known code', new ApiError(409, 'PRICE_CHANGED', 'x', undefined, 'c'), BY_CODE.PRICE_CHANGED],
    ['a user-facing error', new UserFacingError('جملة'), BY_CODE.INTERNAL],
    ['a runtime error', new TypeError('x is undefined'), BY_CODE.INTERNAL],
  ])('%s', (_name, error, text) => {
    expect(messageFor(error)).toBe(text);
  });

  it('has one sentence for NETWORK and every code of the table', () => {
    expect(Object.keys(BY_CODE).sort()).toEqual([...Object.values(ErrorCodes), 'NETWORK'].sort());
  });
});

describe('userMessage', () => {
  it.each([
    ['a user-facing error keeps its sentence', new UserFacingError('ماتحفظش حاجة'), 'ماتحفظش حاجة'],
    ['a money error reads its code', new MoneyError('MONEY_OUT_OF_RANGE', 'too large'), 'المبلغ ده كبير أوي.'],
    ['an API error goes to messageFor', new ApiError(403, 'FORBIDDEN', 'no', undefined, 'c'), BY_CODE.FORBIDDEN],
    ['a plain runtime error reads as INTERNAL', new Error('boom'), BY_CODE.INTERNAL],
  ])('%s', (_name, error, text) => {
    expect(userMessage(error)).toBe(text);
  });
});
