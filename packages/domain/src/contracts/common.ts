// Building blocks shared by every contract record.
//
// Records are JSON objects with snake_case keys. z.object drops keys a record does not name;
// z.strictObject (used for records marked strict) refuses them. Every text bound counts UTF-16 code
// units, which is what String.length and zod's string checks count.
import { z } from 'zod';
import { MAX_AMOUNT_MINOR } from '../money.ts';
import { hasForbiddenCharacters, normalizeName } from '../text.ts';

export const NAME_MIN = 2;

// A whole JSON number of magnitude at most 2^53 - 1 (zod's int is the safe-integer range).
export const integer = () => z.int();
export const positiveInteger = () => z.int().min(1);
export const intRange = (min: number, max: number) => z.int().min(min).max(max);
export const amountMinor = (min: number) => z.int().min(min).max(MAX_AMOUNT_MINOR);

export const SORT_ORDER_MAX = 10_000;
export const sortOrder = intRange(0, SORT_ORDER_MAX);

// Text bounds in UTF-16 code units. zod's own string length checks count code points, so a character
// outside the Basic Multilingual Plane would count one instead of two: never use them on texts here.
export interface UnitMessages {
  min?: string;
  max?: string;
}

export const unitBounds = (min: number, max: number, messages: UnitMessages = {}) =>
  z.string().superRefine((value, ctx) => {
    // Without a message of its own, the issue takes the validator's standard text.
    if (value.length < min) {
      const message = messages.min === undefined ? {} : { message: messages.min };
      ctx.addIssue({ code: 'too_small', origin: 'string', minimum: min, inclusive: true, input: value, ...message });
    }
    if (value.length > max) {
      const message = messages.max === undefined ? {} : { message: messages.max };
      ctx.addIssue({ code: 'too_big', origin: 'string', maximum: max, inclusive: true, input: value, ...message });
    }
  });

export const text = (min: number, max: number) => unitBounds(min, max);

// RFC 9562 text form: versions 1 to 8 and the RFC variant, plus the nil and max UUIDs.
export const UUID_PATTERN =
  /^(?:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}|00000000-0000-0000-0000-000000000000|ffffffff-ffff-ffff-ffff-ffffffffffff)$/;

export const isUuid = (value: string): boolean => UUID_PATTERN.test(value);

export const uuid = (message?: string) =>
  message === undefined ? z.string().regex(UUID_PATTERN) : z.string().regex(UUID_PATTERN, message);

export const commandId = uuid('command_id must be a UUID');

// Set by the client at the moment of the action and unchanged on retries.
export const occurredAt = text(10, 40);

export const UNSUPPORTED_CHARACTERS = 'contains unsupported characters';
export const atLeast = (min: number) => `must be at least ${min} characters`;
export const atMost = (max: number) => `must be at most ${max} characters`;

// Checks of a name that has already been normalised.
export const nameChecks = (min: number, max: number, messages: UnitMessages = {}) =>
  unitBounds(min, max, { min: messages.min ?? atLeast(min), max: messages.max ?? atMost(max) }).refine(
    (value) => !hasForbiddenCharacters(value),
    UNSUPPORTED_CHARACTERS,
  );

// A human-entered name: normalised first, the normalised text is what is kept.
export const displayName = (min: number, max: number) =>
  z.string().transform(normalizeName).pipe(nameChecks(min, max));

export const jsonObject = () => z.record(z.string(), z.unknown());

// Among the items of a list that carry an id, no id repeats (items without one are new).
export function idsAreUnique(items: readonly { id?: string | undefined }[]): boolean {
  const seen = new Set<string>();
  for (const item of items) {
    if (item.id === undefined) continue;
    if (seen.has(item.id)) return false;
    seen.add(item.id);
  }
  return true;
}

export const allDifferent = (values: readonly unknown[]): boolean => new Set(values).size === values.length;
