import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadSlipFonts } from './slip-fonts';

afterEach(() => vi.restoreAllMocks());

describe('loadSlipFonts', () => {
  function fontSet(available: boolean) {
    return {
      load: vi.fn(() => (available ? Promise.resolve([]) : Promise.reject(new Error('network')))),
      ready: Promise.resolve(),
      check: vi.fn(() => available),
    };
  }

  it('asks for both faces with a sample text and warns once when one is missing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fonts = fontSet(false);
    await loadSlipFonts({ fonts } as unknown as Document);
    expect(fonts.load.mock.calls).toEqual([
      ['400 12px "Rivu Diveda"', 'إيصال 0123'],
      ['700 12px "Rivu Diveda"', 'إيصال 0123'],
    ]);
    expect(warn.mock.calls).toEqual([['[print] the receipt font is not available; the slip prints with a fallback font']]);
    await loadSlipFonts({ fonts: fontSet(true) } as unknown as Document);
    await loadSlipFonts({} as Document);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
