// Draws the menu library's photos: one 384 x 384 lossy WebP per photo slug, into the web front end's
// public folder "menu-library". The drawing depends only on the slug and its category, so running
// the script again gives the same files (with the same cwebp). Files in the folder that are not a
// photo of the library are removed.
//
//   npx tsx packages/domain/scripts/draw-menu-photos.ts [output folder]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { MENU_LIBRARY_IMAGE_SLUGS, menuLibrary } from '../src/contracts/menu-library.ts';
import { drawMotif, type Palette } from './menu-photos/motifs.ts';
import { Canvas, circle, hsl } from './menu-photos/raster.ts';

export const PHOTO_SIZE = 384;
const SUPERSAMPLING = 3;
const WEBP_QUALITY = '72';

const here = dirname(fileURLToPath(import.meta.url));
export const DEFAULT_OUTPUT = resolve(here, '../../../apps/web/public/menu-library');

// FNV-1a: a stable 32-bit number from the slug.
function hash(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

// mulberry32: a small deterministic generator seeded by the slug.
function generator(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function draw(slug: string): Buffer {
  const item = menuLibrary.find((entry) => entry.slug === slug);
  if (!item) throw new Error(`no library item shows its own photo ${slug}`);
  const seed = hash(slug);
  const hue = seed % 360;
  const palette: Palette = {
    slug,
    hue,
    accent: hsl(hue, 0.62, 0.52),
    light: hsl(hue, 0.7, 0.8),
    dark: hsl(hue, 0.55, 0.3),
    random: generator(seed),
  };
  const canvas = new Canvas(PHOTO_SIZE, SUPERSAMPLING);
  canvas.fill(hsl(hue + 180, 0.35, 0.93));
  circle(canvas, 192, 200, 172, hsl(hue + 180, 0.4, 0.87));
  drawMotif(canvas, item.category, palette);
  return canvas.toPpm();
}

export function drawMenuPhotos(output = DEFAULT_OUTPUT): void {
  mkdirSync(output, { recursive: true });
  const work = mkdtempSync(join(tmpdir(), 'menu-photos-'));
  try {
    for (const slug of MENU_LIBRARY_IMAGE_SLUGS) {
      const ppm = join(work, `${slug}.ppm`);
      const webp = join(output, `.${slug}.webp.tmp-${process.pid}`);
      writeFileSync(ppm, draw(slug));
      execFileSync('cwebp', ['-quiet', '-q', WEBP_QUALITY, '-m', '6', '-metadata', 'none', ppm, '-o', webp]);
      // Each photo appears whole or not at all.
      renameSync(webp, join(output, `${slug}.webp`));
    }
    const wanted = new Set(MENU_LIBRARY_IMAGE_SLUGS.map((slug) => `${slug}.webp`));
    for (const name of readdirSync(output)) {
      if (!wanted.has(name)) rmSync(join(output, name), { recursive: true, force: true });
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  drawMenuPhotos(process.argv[2] ? resolve(process.argv[2]) : DEFAULT_OUTPUT);
}
