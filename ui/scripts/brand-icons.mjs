// Writes the tool and guide pictures to public/brand/tools/{id}.svg from the pinned icon-set packages
// (simple-icons, and the Devicon, SVG Logos and VSCode Icons sets in Iconify's JSON form), and their rights
// table to src/lib/brandIcons.json, which both the page and tools/gen-licenses.mjs read. A tool that no
// set has keeps a letter badge. Run again after changing the table or a package:
//   node scripts/brand-icons.mjs
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as simpleIcons from 'simple-icons';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..');
export const outDir = join(ui, 'public/brand/tools');
export const tablePath = join(ui, 'src/lib/brandIcons.json');

// Which picture each catalogue tool and guide shows: a Simple Icons slug, or an icon of an Iconify set.
// Only a tool's own logo counts; a tool whose logo no set carries gets its letter badge.
const pictures = {
  android: ['devicon', 'androidstudio'],
  antigravity: ['logos', 'antigravity'],
  aws: ['devicon', 'amazonwebservices'],
  azure: ['devicon', 'azure'],
  bat: ['simple-icons', 'bat'],
  bruno: ['devicon', 'bruno'],
  bun: ['devicon', 'bun'],
  claude: ['logos', 'claude-icon'],
  'claude-code': ['devicon', 'claudecode'],
  clion: ['devicon', 'clion'],
  cmake: ['devicon', 'cmake'],
  'codex-cli': ['devicon', 'codex'],
  'copilot-cli': ['logos', 'github-copilot'],
  cursor: ['devicon', 'cursor'],
  datagrip: ['devicon', 'datagrip'],
  dbeaver: ['devicon', 'dbeaver'],
  deno: ['logos', 'deno'],
  docker: ['logos', 'docker-icon'],
  dotnet: ['logos', 'dotnet'],
  fd: 'badge',
  flutter: ['devicon', 'flutter'],
  fzf: 'badge',
  gcloud: ['devicon', 'googlecloud'],
  git: ['devicon', 'git'],
  github: ['devicon', 'github'],
  'github-desktop': ['logos', 'github-icon'],
  go: ['devicon', 'go'],
  goland: ['devicon', 'goland'],
  helm: ['devicon', 'helm'],
  insomnia: ['devicon', 'insomnia'],
  intellij: ['devicon', 'intellij'],
  jan: 'badge',
  java: ['devicon', 'java'],
  jq: 'badge',
  kubectl: ['devicon', 'kubernetes'],
  laravel: ['devicon', 'laravel'],
  lmstudio: ['simple-icons', 'lmstudio'],
  'mongo-compass': 'badge',
  mongodb: ['devicon', 'mongodb'],
  mysql: ['devicon', 'mysql'],
  ninja: ['vscode-icons', 'file-type-ninja'],
  node: ['devicon', 'nodejs'],
  notepad: ['simple-icons', 'notepadplusplus'],
  ollama: ['devicon', 'ollama'],
  php: ['devicon', 'php'],
  phpstorm: ['devicon', 'phpstorm'],
  podman: ['devicon', 'podman'],
  postgres: ['devicon', 'postgresql'],
  postman: ['devicon', 'postman'],
  powershell: ['devicon', 'powershell'],
  pycharm: ['devicon', 'pycharm'],
  python: ['devicon', 'python'],
  rider: ['devicon', 'rider'],
  ripgrep: 'badge',
  rust: ['devicon', 'rust'],
  rustrover: 'badge',
  sqlite: ['devicon', 'sqlite'],
  sublime: ['logos', 'sublimetext-icon'],
  terminal: 'badge',
  terraform: ['devicon', 'terraform'],
  uv: ['devicon', 'uv'],
  visualstudio: ['devicon', 'visualstudio'],
  vscode: ['devicon', 'vscode'],
  webstorm: ['devicon', 'webstorm'],
  windsurf: ['simple-icons', 'windsurf'],
  wsl: 'badge',
  xampp: ['logos', 'xampp'],
  zed: ['devicon', 'zed'],
};

export const badgeCollection = 'Letter badge — no icon set carries this tool’s logo';
const badgeLicense = 'Local wordmark layout; project name belongs to its owner';

function escapeXml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Light colours get dark lettering so the short name stays readable.
function letterColour(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  const luminance = (0.299 * ((value >> 16) & 255) + 0.587 * ((value >> 8) & 255) + 0.114 * (value & 255)) / 255;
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

const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

function simpleIcon(slug) {
  const icon = Object.values(simpleIcons).find((entry) => entry.slug === slug);
  if (!icon) throw new Error(`simple-icons has no icon "${slug}"`);
  return {
    svg: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path fill="#${icon.hex}" d="${icon.path}"/></svg>\n`,
    collection: 'Simple Icons',
    // The package is CC0-1.0; an icon whose artwork carries its own licence says so in its entry.
    license: icon.license?.type ?? readJson(join(ui, 'node_modules/simple-icons/package.json')).license,
    source: icon.source,
  };
}

function iconifyIcon(prefix, name) {
  const set = readJson(require.resolve(`@iconify-json/${prefix}/icons.json`));
  const info = readJson(require.resolve(`@iconify-json/${prefix}/info.json`));
  const icon = set.icons[name];
  if (!icon) throw new Error(`@iconify-json/${prefix} has no icon "${name}"`);
  const width = icon.width ?? set.width ?? 16;
  const height = icon.height ?? set.height ?? 16;
  const viewBox = [icon.left ?? set.left ?? 0, icon.top ?? set.top ?? 0, width, height].join(' ');
  return {
    svg: `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="${viewBox}" width="${width}" height="${height}">${icon.body}</svg>\n`,
    collection: info.name,
    license: info.license.spdx,
    source: info.author.url,
  };
}

// Every picture and its table row, from the installed packages; writes nothing.
export function buildBrandIcons() {
  const catalog = readJson(join(ui, '../core/catalog.json'));
  const files = new Map();
  const table = {};
  for (const [id, choice] of Object.entries(pictures).sort(([a], [b]) => a.localeCompare(b, 'en'))) {
    let picture;
    if (choice === 'badge') {
      const tool = catalog.find((entry) => entry.id === id);
      if (!tool) throw new Error(`a letter badge needs the catalogue entry "${id}"`);
      picture = { svg: badgeSvg(tool.shortName, tool.color), collection: badgeCollection, license: badgeLicense, source: '' };
    } else {
      const [set, name] = choice;
      picture = set === 'simple-icons' ? simpleIcon(name) : iconifyIcon(set, name);
    }
    files.set(`${id}.svg`, picture.svg);
    table[id] = { path: `/brand/tools/${id}.svg`, source: picture.source, collection: picture.collection, license: picture.license };
  }
  return { files, table };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { files, table } = buildBrandIcons();
  // Only the pictures in use are kept: every file here is embedded in the program.
  for (const old of readdirSync(outDir)) if (!files.has(old)) rmSync(join(outDir, old));
  for (const [name, svg] of files) writeFileSync(join(outDir, name), svg);
  writeFileSync(tablePath, `${JSON.stringify(table, null, 1)}\n`);
  const bytes = [...files.values()].reduce((sum, svg) => sum + Buffer.byteLength(svg), 0);
  console.log(`wrote ${files.size} pictures (${bytes} bytes) and ${tablePath}`);
}
