// Writes the tool and guide pictures under public/brand/tools/: a plain rounded badge per id carrying
// the tool's short name on its own colour. Run again after a catalogue change: node scripts/brand-badges.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const catalog = JSON.parse(readFileSync(join(here, '../../core/catalog.json'), 'utf8'));
const outDir = join(here, '../public/brand/tools');

// The two installation guides are not catalogue entries, so their badges are named here.
const guides = [
  { id: 'laravel', shortName: 'Lv', color: '#e8503a' },
  { id: 'flutter', shortName: 'Fl', color: '#3f8fd2' },
];

function escapeXml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Light colours get dark lettering so the short name stays readable.
function letterColour(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  const r = (value >> 16) & 255;
  const g = (value >> 8) & 255;
  const b = value & 255;
  const luminance = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  return luminance > 0.62 ? '#14202e' : '#ffffff';
}

export function badgeSvg(shortName, color) {
  const size = shortName.length <= 2 ? 26 : shortName.length === 3 ? 21 : 17;
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">',
    `<rect x="2" y="2" width="60" height="60" rx="14" fill="${color}"/>`,
    '<rect x="2" y="2" width="60" height="60" rx="14" fill="none" stroke="#000" stroke-opacity="0.08" stroke-width="2"/>',
    `<text x="32" y="33" text-anchor="middle" dominant-baseline="central" font-family="Segoe UI, Arial, sans-serif" font-size="${size}" font-weight="700" fill="${letterColour(color)}">${escapeXml(shortName)}</text>`,
    '</svg>',
    '',
  ].join('\n');
}

mkdirSync(outDir, { recursive: true });
for (const entry of [...catalog, ...guides]) {
  writeFileSync(join(outDir, `${entry.id}.svg`), badgeSvg(entry.shortName, entry.color));
}
console.log(`wrote ${catalog.length + guides.length} badges to ${outDir}`);
