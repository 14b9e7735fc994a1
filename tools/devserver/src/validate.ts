// Small checks for request bodies. Failures are VALIDATION_FAILED with field details
// [{path, message}], the form the clients read.
import { fail } from './http.ts';

export type Json = Record<string, unknown>;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export const invalid = (path: string, message: string): never =>
  fail(422, 'VALIDATION_FAILED', 'validation failed', [{ path, message }]);

export function object(body: unknown): Json {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return invalid('body', 'Expected an object');
  return body as Json;
}

export function text(o: Json, key: string, min = 1, max = 10_000): string {
  const v = o[key];
  if (typeof v !== 'string') return invalid(key, 'Expected a string');
  const t = v.trim();
  if (t.length < min || t.length > max) return invalid(key, `Must be ${min} to ${max} characters`);
  return t;
}

export function uuid(o: Json, key: string): string {
  const v = o[key];
  if (typeof v !== 'string' || !UUID.test(v)) return invalid(key, 'Invalid uuid');
  return v.toLowerCase();
}

export function integer(o: Json, key: string, min: number, max: number): number {
  const v = o[key];
  if (typeof v !== 'number' || !Number.isInteger(v) || v < min || v > max) return invalid(key, `Must be an integer ${min} to ${max}`);
  return v;
}

export function oneOf<T extends string>(o: Json, key: string, values: readonly T[]): T {
  const v = o[key];
  if (typeof v !== 'string' || !(values as readonly string[]).includes(v)) return invalid(key, `Must be one of ${values.join(', ')}`);
  return v as T;
}

export const isUuid = (v: string): boolean => UUID.test(v);

// A body read by one of the shared contracts: the back end checks with the same rules as the POS.
export function parseWith<T>(schema: { safeParse(v: unknown): { success: true; data: T } | { success: false; error: { issues: readonly { path: readonly PropertyKey[]; message: string }[] } } }, body: unknown): T {
  const r = schema.safeParse(body);
  if (r.success) return r.data;
  return fail(422, 'VALIDATION_FAILED', 'validation failed',
    r.error.issues.map((i) => ({ path: i.path.map(String).join('.') || 'body', message: i.message })));
}
