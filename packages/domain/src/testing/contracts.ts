// Helpers for contract tests: what a schema refuses, as {path, message} pairs.
import type { z } from 'zod';

export interface Refusal {
  path: string;
  message: string;
}

export function refusals(schema: z.ZodType, input: unknown): Refusal[] {
  const result = schema.safeParse(input);
  if (result.success) return [];
  return result.error.issues.map((issue) => ({ path: issue.path.join('.'), message: issue.message }));
}

export function parsed<T extends z.ZodType>(schema: T, input: unknown): z.output<T> {
  const result = schema.safeParse(input);
  if (!result.success) throw new Error(`refused: ${JSON.stringify(refusals(schema, input))}`);
  return result.data;
}

// Valid version-4 UUIDs, distinct by their last digits.
export const id = (n: number): string => `8c0b2a4e-1f3d-4b6a-9c2e-${String(n).padStart(12, '0')}`;
