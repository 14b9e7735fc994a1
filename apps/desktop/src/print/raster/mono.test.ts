import { describe, expect, it } from 'vitest';
import { packMono, rasterCopy, slipWidthDots } from './mono';

const pixels = (...rgba: number[][]) => Uint8ClampedArray.from(rgba.flat());

describe('packMono', () => {
  it.each([
    ['a transparent pixel', [0, 0, 0, 0], 0x00],
    ['an opaque pixel of luminance 159.9', [159.9, 159.9, 159.9, 255], 0x80],
    ['an opaque pixel of luminance 160', [160, 160, 160, 255], 0x00],
    ['pure red (76.2)', [255, 0, 0, 255], 0x80],
    ['pure yellow (225.9)', [255, 255, 0, 255], 0x00],
    ['half-transparent black on white (127.5)', [0, 0, 0, 128], 0x80],
  ])('%s', (_, pixel, byte) => {
    // Uint8ClampedArray rounds 159.9 to 160; a plain array keeps it.
    expect(packMono(pixel, 1, 1)).toEqual(Uint8Array.of(byte));
  });

  it('packs each row into whole bytes, leftmost dot in the top bit', () => {
    const white = [255, 255, 255, 255];
    const black = [0, 0, 0, 255];
    const row = Array.from({ length: 10 }, (_, x) => (x === 0 || x === 9 ? black : white));
    expect(packMono(pixels(...row, ...row.slice().reverse()), 10, 2)).toEqual(Uint8Array.of(0x80, 0x40, 0x80, 0x40));
  });

  it.each([
    [0, 1, 'invalid raster size 0x1'],
    [1.5, 1, 'invalid raster size 1.5x1'],
    [2, 2, 'expected 16 RGBA bytes, got 4'],
  ])('refuses %sx%s', (width, height, message) => {
    expect(() => packMono(new Uint8Array(4), width, height)).toThrow(new RangeError(message));
  });
});

describe('rasterCopy', () => {
  it('encodes the rows in padded base64, also past one conversion chunk', () => {
    expect(rasterCopy(Uint8Array.of(0x80, 0x40), 10, 1)).toEqual({ width: 10, height: 1, data: 'gEA=' });
    const big = new Uint8Array(0x8000 * 2 + 3).map((_, i) => i & 0xff);
    expect(Buffer.from(rasterCopy(big, 576, 1).data, 'base64')).toEqual(Buffer.from(big));
  });

  it('gives 384 dots on 58 mm paper and 576 on 80 mm', () => {
    expect([slipWidthDots('58'), slipWidthDots('80')]).toEqual([384, 576]);
  });
});
