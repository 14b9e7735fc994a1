import { describe, expect, it } from 'vitest';
import { hasForbiddenCharacters, normalizeName, normalizePhone } from './text.ts';

describe('normalizeName', () => {
  it.each([
    ['composed accent, no-break runs', 'Cafe\u0301\u00A0\u00A0\u00A0Nile', 'Café Nile'],
    ['trims every kind of white space', '\u3000\t  قهوة\n\n تركي \uFEFF', 'قهوة تركي'],
    ['zero-width spaces only', '\u200B\u200B', ''],
    ['direction marks and braille blank only', ' \u200F\u2800\u200E ', ''],
    ['soft hyphen only', '\u00AD', ''],
    ['keeps inner invisible next to visible', 'a\u200Db', 'a\u200Db'],
    ['keeps an override for the forbidden check', 'ab\u202Ecd', 'ab\u202Ecd'],
    ['keeps other controls', 'a\u0000b', 'a\u0000b'],
    ['counts surrogate pairs as they are', ' 😀 ', '😀'],
  ])('%s', (_, input, output) => {
    expect(normalizeName(input)).toBe(output);
  });
});

describe('hasForbiddenCharacters', () => {
  it.each([
    ['\u202E', true],
    ['a\u0000', true],
    ['a\u001F', true],
    ['\u007F', true],
    ['\u0085', true],
    ['\u009F', true],
    ['\u202A', true],
    ['\u2066', true],
    ['\u2069', true],
    ['a\u200Fb', false],
    ['\u00A0', false],
    ['قهوة', false],
  ])('%j is %s', (text, forbidden) => {
    expect(hasForbiddenCharacters(text)).toBe(forbidden);
  });

  it('sees no control in a name whose tabs and breaks became spaces', () => {
    expect(hasForbiddenCharacters(normalizeName('a\tb\r\nc'))).toBe(false);
  });
});

describe('normalizePhone', () => {
  it.each([
    ['1234567', null],
    ['1234567890123456', null],
    ['12345678', '12345678'],
    ['+20 (100) 123-45.67', '+201001234567'],
    ['٠١٠٠ ١٢٣ ٤٥٦٧', '01001234567'],
    ['۰۱۰۰۱۲۳۴۵۶۷', '01001234567'],
    ['0100+1234567', null],
    ['++201001234567', null],
    ['0100 123 4567 x', null],
    ['', null],
  ])('%j gives %j', (input, output) => {
    expect(normalizePhone(input)).toBe(output);
  });
});
