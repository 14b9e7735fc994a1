#!/usr/bin/env node
// Draws the brand artwork (the square mark, the six horizontal lockups and the app icon) as SVG
// files into src/brand/. Deterministic: the same script always writes the same bytes. Run it after changing a
// shape: node apps/web/scripts/make-brand.mjs
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'brand');

// The mark on its 128-unit canvas: a cup (body) and two steam pixels.
export const MARK = {
  body: 'M18 50H86V72A32 32 0 0 1 54 104H50A32 32 0 0 1 18 72ZM86 58H93A15 15 0 0 1 93 88H84V79H93A6 6 0 0 0 93 67H86ZM12 110H100V118H12Z',
  // The simplified mark for small sizes: no handle opening, no saucer.
  bodyCompact: 'M16 48H88V72A34 34 0 0 1 54 106H50A34 34 0 0 1 16 72ZM88 56H96A17 17 0 0 1 96 90H86Z',
  pixelA: { x: 34, y: 26, size: 16 },
  pixelB: { x: 58, y: 10, size: 14 },
};

const PALETTE = {
  light: { body: '#22412d', a: '#4f7d5a', b: '#6f9a78', word: '#3b2a24' },
  reversed: { body: '#f7f1e8', a: '#9bbba0', b: '#c2d7c5', word: '#fffcf7' },
};

// Monoline Latin wordmark "morvat": x-height 54 on a baseline at y 86, stroke 13.
function latinWord() {
  const parts = [];
  let x = 0;
  const top = 32;
  const base = 86;
  const add = (d, width, gap) => {
    parts.push(d(x));
    x += width + gap;
  };
  add((x0) => `M${x0} ${top}V${base}M${x0} 52A16 16 0 0 1 ${x0 + 32} 52V${base}M${x0 + 32} 52A16 16 0 0 1 ${x0 + 64} 52V${base}`, 64, 18);
  add((x0) => `M${x0 + 27} ${top}A27 27 0 1 1 ${x0 + 26.99} ${top}Z`, 54, 18);
  add((x0) => `M${x0} ${top}V${base}M${x0} 60A28 28 0 0 1 ${x0 + 28} ${top}`, 28, 14);
  add((x0) => `M${x0} ${top}L${x0 + 26} ${base}L${x0 + 52} ${top}`, 52, 14);
  add((x0) => `M${x0 + 27} ${top}A27 27 0 1 0 ${x0 + 27.01} ${top}M${x0 + 54} ${top}V${base}`, 54, 16);
  add((x0) => `M${x0 + 12} 12V72A14 14 0 0 0 ${x0 + 26} ${base}H${x0 + 32}M${x0} 36H${x0 + 30}`, 32, 0);
  return { d: parts.join(''), width: x, top: 12, bottom: base, dots: [] };
}

// Monoline Arabic wordmark, the product name in Arabic letters, drawn right to left.
function arabicWord() {
  const d = [
    'M230 68m-10 0a10 10 0 1 0 20 0a10 10 0 1 0-20 0', // meem
    'M220 78H202',
    'M188 64m-12 0a12 12 0 1 0 24 0a12 12 0 1 0-24 0', // waw
    'M200 66C200 92 186 102 164 104',
    'M150 62C152 88 140 100 120 104', // reh
    'M104 64m-10 0a10 10 0 1 0 20 0a10 10 0 1 0-20 0', // feh
    'M94 70Q94 78 86 78H80',
    'M80 78V18', // alef
    'M62 56V70A14 14 0 0 1 48 84H28A14 14 0 0 1 14 70V62', // teh
  ].join('');
  return { d, width: 240, top: 18, bottom: 104, dots: [[104, 38], [31, 42], [45, 42]] };
}

function fmt(n) {
  return Number(n.toFixed(3)).toString();
}

function markGroup(palette, compact, scale, tx, ty) {
  const { pixelA: a, pixelB: b } = MARK;
  return [
    `<g transform="translate(${fmt(tx)} ${fmt(ty)}) scale(${fmt(scale)})">`,
    `<path fill="${palette.body}" d="${compact ? MARK.bodyCompact : MARK.body}"/>`,
    `<rect fill="${palette.a}" x="${a.x}" y="${a.y}" width="${a.size}" height="${a.size}" rx="3"/>`,
    `<rect fill="${palette.b}" x="${b.x}" y="${b.y}" width="${b.size}" height="${b.size}" rx="3"/>`,
    '</g>',
  ].join('');
}

function lockup({ width, height, word, compact, palette, label }) {
  const markSize = height;
  const gap = height * 0.16;
  const stroke = 13;
  const wordBoxWidth = word.width + stroke;
  const wordBoxHeight = word.bottom - word.top + stroke;
  const scale = Math.min((width - markSize - gap) / wordBoxWidth, (height * 0.86) / wordBoxHeight);
  const tx = markSize + gap + stroke / 2 * scale;
  const ty = (height - wordBoxHeight * scale) / 2 - (word.top - stroke / 2) * scale;
  const dots = word.dots.map(([x, y]) => `M${x} ${y}h0`).join('');
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${fmt(width)} ${fmt(height)}" width="${fmt(width)}" height="${fmt(height)}" role="img" aria-label="${label}">`,
    markGroup(palette, compact, markSize / 128, 0, 0),
    `<g transform="translate(${fmt(tx)} ${fmt(ty)}) scale(${fmt(scale)})" fill="none" stroke="${palette.word}" stroke-width="${stroke}" stroke-linecap="round" stroke-linejoin="round">`,
    `<path d="${word.d}"/>`,
    dots ? `<path d="${dots}" stroke-width="${stroke * 1.1}"/>` : '',
    '</g></svg>\n',
  ].join('');
}

const latin = latinWord();
const arabic = arabicWord();
const files = {
  'morvat-horizontal-en': { width: 480.748, height: 111, word: latin, compact: false, palette: PALETTE.light, label: 'Morvat' },
  'morvat-horizontal-en-reversed': { width: 480.748, height: 111, word: latin, compact: false, palette: PALETTE.reversed, label: 'Morvat' },
  'morvat-horizontal-en-compact': { width: 483.748, height: 112, word: latin, compact: true, palette: PALETTE.light, label: 'Morvat' },
  'morvat-horizontal-en-compact-reversed': { width: 483.748, height: 112, word: latin, compact: true, palette: PALETTE.reversed, label: 'Morvat' },
  'morvat-horizontal-ar': { width: 400.688, height: 113.488, word: arabic, compact: false, palette: PALETTE.light, label: 'مورفات Morvat' },
  'morvat-horizontal-ar-reversed': { width: 400.688, height: 113.488, word: arabic, compact: false, palette: PALETTE.reversed, label: 'مورفات Morvat' },
};
for (const [name, spec] of Object.entries(files)) writeFileSync(join(out, `${name}.svg`), lockup(spec));

// The app icon, which the desktop program gives its windows: the mark on a rounded cream square.
writeFileSync(
  join(out, 'morvat-app-icon.svg'),
  [
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">',
    '<rect width="256" height="256" rx="48" fill="#f7f1e8"/>',
    markGroup(PALETTE.light, false, 1.6, 32, 25.6),
    '</svg>\n',
  ].join(''),
);

writeFileSync(
  join(out, 'mark.ts'),
  `// Written by scripts/make-brand.mjs: the mark's shapes on its 128-unit canvas.\nexport const MARK = ${JSON.stringify(MARK, null, 2)} as const;\n`,
);
