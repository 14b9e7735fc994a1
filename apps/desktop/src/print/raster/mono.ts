// Turns a laid-out slip's pixels into the thermal printer's 1-bit rows: 8 dots a millimetre, most
// significant bit the leftmost dot, 1 black, each row padded to whole bytes.

import type { Paper, RasterCopy } from '../../platform/ipc-contract';
import { SLIP_WIDTH_MM } from '../paper';

/** Dots per millimetre of a 203 dpi thermal head. */
export const DOTS_PER_MM = 8;
/** Luminance (0 to 255, composited on white) below which a pixel prints black. */
export const BLACK_BELOW = 160;
const BASE64_CHUNK = 0x8000;

export function slipWidthDots(paper: Paper): number {
  return SLIP_WIDTH_MM[paper] * DOTS_PER_MM;
}

/** Packs RGBA pixels to 1-bit rows; a transparent pixel is white paper. */
export function packMono(rgba: ArrayLike<number>, width: number, height: number, threshold = BLACK_BELOW): Uint8Array {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
    throw new RangeError(`invalid raster size ${width}x${height}`);
  }
  if (rgba.length !== width * height * 4) throw new RangeError(`expected ${width * height * 4} RGBA bytes, got ${rgba.length}`);
  const rowBytes = Math.ceil(width / 8);
  const packed = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const alpha = rgba[i + 3]! / 255;
      // Rec. 601 luma.
      const luma = 0.299 * rgba[i]! + 0.587 * rgba[i + 1]! + 0.114 * rgba[i + 2]!;
      if (luma * alpha + 255 * (1 - alpha) < threshold) {
        const at = y * rowBytes + (x >> 3);
        packed[at] = packed[at]! | (0x80 >> (x & 7));
      }
    }
  }
  return packed;
}

/** The wire record of one copy: the packed rows in base64. */
export function rasterCopy(packed: Uint8Array, width: number, height: number): RasterCopy {
  // One character per byte, a chunk at a time, keeps each conversion within the engine's argument limits.
  let binary = '';
  for (let i = 0; i < packed.length; i += BASE64_CHUNK) {
    binary += String.fromCharCode(...packed.subarray(i, i + BASE64_CHUNK));
  }
  return { width, height, data: btoa(binary) };
}
