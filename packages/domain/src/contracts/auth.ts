// The owner's sign-in.
import { z } from 'zod';
import { unitBounds } from './common.ts';

export const EMAIL_MAX_LENGTH = 254;
export const PASSWORD_MAX_LENGTH = 200;

// Local part: runs of [A-Za-z0-9_'+-] joined by single dots, not ending with "'"; then one or more
// labels that start with a letter or digit and end with a dot; then a last label of two or more letters.
export const EMAIL_PATTERN =
  /^[A-Za-z0-9_'+-]+(?:\.[A-Za-z0-9_'+-]+)*(?<!')@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;

export const EMAIL_INVALID = 'must be a valid email address';

export const LoginRequest = z.object({
  email: z
    .string()
    .transform((value) => value.trim().toLowerCase())
    .pipe(unitBounds(0, EMAIL_MAX_LENGTH).refine((value) => EMAIL_PATTERN.test(value), EMAIL_INVALID)),
  // Never trimmed: blanks in a password are part of it.
  password: unitBounds(1, PASSWORD_MAX_LENGTH),
});
export type LoginRequest = z.infer<typeof LoginRequest>;
