import { describe, expect, it } from 'vitest';
import { COPY, directionOf, fill, type Copy } from './copy';

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('the dictionary', () => {
  it('has every key in both languages, each a non-empty text with the same placeholders', () => {
    expect(Object.keys(COPY.en).sort()).toEqual(Object.keys(COPY.ar).sort());
    for (const key of Object.keys(COPY.ar) as (keyof Copy)[]) {
      expect(COPY.ar[key].trim(), key).not.toBe('');
      expect(COPY.en[key].trim(), key).not.toBe('');
      expect(placeholders(COPY.en[key]), key).toEqual(placeholders(COPY.ar[key]));
    }
  });

  it('refuses a table with a missing or an extra key at type-check time', () => {
    const { loading: _dropped, ...missing } = COPY.en;
    // @ts-expect-error a table without `loading` is not a Copy
    const incomplete: Copy = missing;
    // @ts-expect-error a key the Arabic table does not define is refused
    const extra: Copy = { ...COPY.en, notAKey: 'x' };
    expect([incomplete, extra]).toHaveLength(2);
  });
});

describe('fill', () => {
  const template = COPY.en.printAmbiguous;
  it.each([
    ['fills a placeholder', template, { count: 2 }, '2 receipt(s) may not have printed when the app closed. If one did not come out, print it again from Orders.'],
    ['keeps a missing placeholder visible', template, {}, template],
    ['inserts a value unchanged, never filled again', '{a} and {b}', { a: '{b}', b: 'x' }, '{b} and x'],
    ['leaves braces that form no placeholder', '{ not one } {} {a-b}', { a: 1 }, '{ not one } {} {a-b}'],
    ['fills both placeholders of the gate text', COPY.ar.gateAndroidBody, { found: '7.1', required: '8.0' }, COPY.ar.gateAndroidBody.replace('{found}', '7.1').replace('{required}', '8.0')],
  ])('%s', (_name, text, values, expected) => {
    expect(fill(text, values)).toBe(expected);
  });
});

it('gives the writing direction of each language', () => {
  expect([directionOf('ar'), directionOf('en')]).toEqual(['rtl', 'ltr']);
});
