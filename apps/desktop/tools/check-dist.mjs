#!/usr/bin/env node
// Checks the production build in apps/desktop/dist: the two pages without inline scripts, the hashed
// scripts with their maps, the style sheets, exactly two fonts and the six logos, the menu library's
// photos, 313 files in all (what the program embeds), and no reference to any origin but the app's
// own. Usage: node apps/desktop/tools/check-dist.mjs [dist folder]
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const app = join(dirname(fileURLToPath(import.meta.url)), '..');
const dist = process.argv[2] ?? join(app, 'dist');
const ASSET_COUNT = 313;
const problems = [];
const top = readdirSync(dist).sort();
const assets = readdirSync(join(dist, 'assets')).sort();
const HASH = '[A-Za-z0-9_-]{8}';
const one = (pattern, what) => {
  const found = assets.filter((name) => new RegExp(`^${pattern}$`).test(name));
  if (found.length !== 1) problems.push(`${what}: expected one file, found ${found.length} (${found.join(', ')})`);
  return found[0];
};

for (const page of ['index.html', 'print.html']) {
  if (!top.includes(page)) problems.push(`missing ${page}`);
  const html = readFileSync(join(dist, page), 'utf8');
  for (const tag of html.match(/<script\b[^>]*>[\s\S]*?<\/script>/g) ?? []) {
    if (!/\bsrc="\/assets\//.test(tag) || !/><\/script>$/.test(tag)) problems.push(`${page}: inline or foreign script ${tag.slice(0, 80)}`);
  }
}
for (const chunk of ['main', 'password-field', 'print', 'RasterFrame']) {
  const script = one(`${chunk}-${HASH}\\.js`, `script ${chunk}`);
  if (script) {
    if (!assets.includes(`${script}.map`)) problems.push(`no source map for ${script}`);
    if (!readFileSync(join(dist, 'assets', script), 'utf8').includes(`//# sourceMappingURL=${script}.map`)) problems.push(`${script} does not name its map`);
  }
}
for (const sheet of ['password-field', 'main', 'print']) one(`${sheet}-${HASH}\\.css`, `style sheet ${sheet}`);
const fonts = assets.filter((name) => /\.(woff2?|ttf|otf)$/.test(name));
if (fonts.length !== 2) problems.push(`expected exactly two fonts, found ${fonts.join(', ')}`);
one(`IBMPlexSansArabic-Regular-${HASH}\\.woff2`, 'regular font');
one(`IBMPlexSansArabic-Bold-${HASH}\\.woff2`, 'bold font');
for (const logo of ['en', 'en-reversed', 'en-compact', 'en-compact-reversed', 'ar', 'ar-reversed']) {
  one(`morvat-horizontal-${logo}-${HASH}\\.svg`, `logo ${logo}`);
}

// The photos come from the web POS's public folder, every one of them and nothing else.
const photos = readdirSync(join(dist, 'menu-library')).sort();
const library = readdirSync(join(app, '..', 'web', 'public', 'menu-library')).sort();
if (photos.length !== 292 || photos.some((name) => !/^[a-z0-9-]+\.webp$/.test(name))) problems.push(`menu-library: expected 292 WebP photos, found ${photos.length}`);
if (photos.join('\n') !== library.join('\n')) problems.push('menu-library: the photos differ from apps/web/public/menu-library');
if (top.join(',') !== 'assets,index.html,menu-library,print.html') problems.push(`unexpected top-level entries: ${top.join(', ')}`);
const total = top.filter((name) => name.endsWith('.html')).length + assets.length + photos.length;
if (total !== ASSET_COUNT) problems.push(`expected ${ASSET_COUNT} files in all, found ${total}`);

// Pages and sheets may reference only the app's own paths; scripts may not load anything remote.
for (const file of [...top.filter((f) => f.endsWith('.html')).map((f) => join(dist, f)), ...assets.filter((f) => f.endsWith('.css')).map((f) => join(dist, 'assets', f))]) {
  const text = readFileSync(file, 'utf8');
  for (const match of text.matchAll(/(?:src|href)="([^"]+)"|url\(([^)]+)\)/g)) {
    const target = (match[1] ?? match[2]).replace(/['"]/g, '');
    if (!target.startsWith('/') && !target.startsWith('data:') && !target.startsWith('#')) problems.push(`${file}: outside reference ${target}`);
  }
}
for (const script of assets.filter((f) => f.endsWith('.js'))) {
  const text = readFileSync(join(dist, 'assets', script), 'utf8');
  for (const match of text.matchAll(/(?:import\(|from\s*|fetch\(|new URL\()\s*["'`](https?:|\/\/)[^"'`]*/g)) problems.push(`${script}: remote load ${match[0]}`);
}

if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`dist ok: ${total} files (${assets.length} assets, ${photos.length} photos, 2 pages)`);
