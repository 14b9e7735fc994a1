import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { MENU_LIBRARY_IMAGE_SLUGS } from './menu-library.ts';

// The photos are drawn by packages/domain/scripts/draw-menu-photos.ts and committed.
const folder = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../../../apps/web/public/menu-library');

// The size of a lossy WebP: RIFF header, a "VP8 " chunk, then the key frame's start code and size.
function lossyWebpSize(file: Buffer): { width: number; height: number } | null {
  const ascii = (from: number, to: number) => file.subarray(from, to).toString('latin1');
  if (ascii(0, 4) !== 'RIFF' || ascii(8, 12) !== 'WEBP' || ascii(12, 16) !== 'VP8 ') return null;
  if (file[23] !== 0x9d || file[24] !== 0x01 || file[25] !== 0x2a) return null;
  return { width: file.readUInt16LE(26) & 0x3fff, height: file.readUInt16LE(28) & 0x3fff };
}

describe('menu library photos', () => {
  const names = readdirSync(folder);

  it('has exactly one file per photo slug and nothing else', () => {
    expect([...names].sort()).toEqual(MENU_LIBRARY_IMAGE_SLUGS.map((slug) => `${slug}.webp`).sort());
  });

  it('holds 384 x 384 lossy WebP images, small in total', () => {
    let total = 0;
    for (const name of names) {
      const file = readFileSync(join(folder, name));
      expect([name, lossyWebpSize(file)]).toEqual([name, { width: 384, height: 384 }]);
      expect(file.readUInt32LE(4) + 8).toBe(file.length);
      total += statSync(join(folder, name)).size;
    }
    expect(total).toBeLessThan(3 * 1024 * 1024);
  });
});
