import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPlatform } from '../../platform/platform.ts';
import { usePrintPrefs } from './hooks/usePrintPrefs.ts';
import {
  AUTO_PRINTED_KEY,
  autoPrintNotice,
  claimAutoPrint,
  clampCopies,
  loadPrintPrefs,
  savePrintPrefs,
  type PrintPrefs,
} from './print.ts';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  setPlatform(null);
});

describe('clampCopies', () => {
  it.each([
    [0, 1],
    [2, 2],
    [7, 3],
    [-4, 1],
    [2.5, 1],
    ['2', 1],
    [Number.NaN, 1],
    [null, 1],
  ])('%j gives %i', (value, copies) => {
    expect(clampCopies(value)).toBe(copies);
  });
});

describe('loadPrintPrefs', () => {
  it.each([
    ['nothing stored', null, { autoPrint: false, copies: 1 }],
    ['an empty text', '', { autoPrint: false, copies: 1 }],
    ['text that is not JSON', '{oops', { autoPrint: false, copies: 1 }],
    ['null', 'null', { autoPrint: false, copies: 1 }],
    ['an array', '[true, 2]', { autoPrint: false, copies: 1 }],
    ['a text flag and too many copies', '{"autoPrint":"yes","copies":5}', { autoPrint: false, copies: 3 }],
    ['auto print without copies', '{"autoPrint":true}', { autoPrint: true, copies: 1 }],
    ['a good record', '{"autoPrint":true,"copies":2}', { autoPrint: true, copies: 2 }],
  ])('%s', (_, stored, prefs) => {
    if (stored !== null) localStorage.setItem('tovrel_print_prefs:d1', stored);
    expect(loadPrintPrefs('d1')).toEqual(prefs);
  });

  it('keeps devices apart, and has no device id read or write anything', () => {
    savePrintPrefs('d1', { autoPrint: true, copies: 2 });
    savePrintPrefs(null, { autoPrint: true, copies: 3 });
    expect(localStorage.getItem('tovrel_print_prefs:d1')).toBe('{"autoPrint":true,"copies":2}');
    expect(loadPrintPrefs('d2')).toEqual({ autoPrint: false, copies: 1 });
    expect(loadPrintPrefs(null)).toEqual({ autoPrint: false, copies: 1 });
    expect(localStorage.length).toBe(1);
  });

  it('survives storage that throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(loadPrintPrefs('d1')).toEqual({ autoPrint: false, copies: 1 });
    expect(() => savePrintPrefs('d1', { autoPrint: true, copies: 2 })).not.toThrow();
    expect(claimAutoPrint('r1')).toBe(true);
  });
});

describe('claimAutoPrint', () => {
  it('claims once, forgets the oldest after 50 others and replaces an unreadable list', () => {
    expect(claimAutoPrint('first')).toBe(true);
    expect(claimAutoPrint('first')).toBe(false);
    for (let i = 0; i < 50; i += 1) claimAutoPrint(`r${i}`);
    expect(claimAutoPrint('first')).toBe(true);
    localStorage.setItem(AUTO_PRINTED_KEY, '{}');
    expect(claimAutoPrint('next')).toBe(true);
    expect(localStorage.getItem(AUTO_PRINTED_KEY)).toBe('["next"]');
  });
});

describe('autoPrintNotice', () => {
  const shell = (printer: string | null) => ({
    printReceipt: () => 'failed' as const,
    claimAutoPrint: () => false,
    ownsAutoPrint: true,
    ownsPrintLog: true,
    receiptPrinter: () => printer,
  });
  const browser = { ...shell(null), receiptPrinter: undefined };

  it.each([
    ['off', false, shell('EPSON'), 'الطباعة التلقائية اتقفلت'],
    ['on in a browser', true, browser, 'الطباعة التلقائية اشتغلت. لو شباك الطباعة بيظهر، اطلب من المالك يظبط الطباعة الصامتة على الجهاز.'],
    ['on with a printer', true, shell('EPSON TM'), 'الطباعة التلقائية اشتغلت. الإيصال هيطلع لوحده على طابعة \u2068EPSON TM\u2069.'],
    ['on with no printer chosen', true, shell(''), 'الطباعة التلقائية اشتغلت، بس لسه مفيش طابعة إيصالات متختارة. اختارها من «قائمة الجهاز» وبعدين «الإعدادات».'],
  ])('%s', (_, on, printing, text) => {
    expect(autoPrintNotice(on, printing)).toBe(text);
  });
});

describe('usePrintPrefs', () => {
  const stored = (): PrintPrefs => JSON.parse(localStorage.getItem('tovrel_print_prefs:d1') ?? 'null');

  it('cycles copies 2, 3, 1 saving each step, and toggling twice restores the state with two notices', () => {
    const { result } = renderHook(() => usePrintPrefs('d1'));
    const next = () => (result.current.prefs.copies % 3) + 1;
    for (const expected of [2, 3, 1]) {
      act(() => result.current.update({ copies: next() }));
      expect(result.current.prefs.copies).toBe(expected);
      expect(stored().copies).toBe(expected);
    }
    const notices: string[] = [];
    act(() => result.current.toggleAutoPrint((text) => notices.push(text)));
    expect(stored().autoPrint).toBe(true);
    act(() => result.current.toggleAutoPrint((text) => notices.push(text)));
    expect(result.current.prefs).toEqual({ autoPrint: false, copies: 1 });
    expect(notices[1]).toBe('الطباعة التلقائية اتقفلت');
    expect(notices).toHaveLength(2);
  });

  it('two taps before a render still build on each other', () => {
    const { result } = renderHook(() => usePrintPrefs('d1'));
    act(() => {
      result.current.toggleAutoPrint(() => undefined);
      result.current.toggleAutoPrint(() => undefined);
    });
    expect(result.current.prefs.autoPrint).toBe(false);
  });
});
