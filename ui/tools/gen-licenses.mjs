// Builds the about box's licence data and the third-party notices from what this build really uses:
// the interface's package lock and installed packages, the core's Debian packages and their copyright
// files, the catalogue and the brand pictures' table (src/lib/brandIcons.json, written by
// scripts/brand-icons.mjs). Run from ui/: node tools/gen-licenses.mjs
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const ui = new URL('..', import.meta.url).pathname;
const lock = JSON.parse(readFileSync(join(ui, 'package-lock.json'), 'utf8'));
const catalog = JSON.parse(readFileSync(join(ui, '../core/catalog.json'), 'utf8'));
const components = JSON.parse(readFileSync(join(ui, 'tools/core-components.json'), 'utf8'));
const brandIcons = JSON.parse(readFileSync(join(ui, 'src/lib/brandIcons.json'), 'utf8'));

// The Iconify packages carry no licence file of their own: their sets' upstream MIT texts, kept here.
const iconSetLicences = [
  { package: '@iconify-json/devicon', file: 'tools/brand-licenses/devicon.LICENSE' },
  { package: '@iconify-json/vscode-icons', file: 'tools/brand-licenses/vscode-icons.LICENSE' },
];

const byName = (a, b) => a.name.localeCompare(b.name, 'en') || a.version.localeCompare(b.version, 'en');
const digest = (text) => createHash('sha256').update(text).digest('hex').slice(0, 12);
const licenceFile = /^(licen[cs]e|copying|notice|copyright)([-._].*)?$/i;

// Each distinct text once, with every package it was found in.
const texts = new Map();
function addText(fileName, text, owner) {
  const key = digest(text);
  const entry = texts.get(key) ?? { fileName, key, text, owners: [] };
  if (!entry.owners.includes(owner)) entry.owners.push(owner);
  texts.set(key, entry);
}

const interfacePackages = [];
for (const [path, info] of Object.entries(lock.packages)) {
  if (!path) continue;
  const name = path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length);
  const dev = Boolean(info.dev || info.devOptional);
  interfacePackages.push({
    name,
    version: info.version,
    license: info.license ?? 'UNKNOWN',
    scope: dev ? 'build and development' : 'application runtime',
    url: `https://www.npmjs.com/package/${name}/v/${info.version}`,
  });
  const folder = join(ui, path);
  if (!existsSync(folder)) continue;
  for (const file of readdirSync(folder)) {
    if (licenceFile.test(file)) addText(file, readFileSync(join(folder, file), 'utf8'), `${name}@${info.version}`);
  }
}
interfacePackages.sort(byName);
for (const set of iconSetLicences) {
  const version = lock.packages[`node_modules/${set.package}`].version;
  addText(basename(set.file), readFileSync(join(ui, set.file), 'utf8'), `${set.package}@${version}`);
}

const coreComponents = components
  .map((c) => {
    const version = execFileSync('dpkg-query', ['-W', '-f', '${Version}', c.debianPackage], { encoding: 'utf8' });
    const copyright = `/usr/share/doc/${c.debianPackage}/copyright`;
    const owner = `${c.name}@${version}`;
    if (existsSync(copyright)) {
      const text = readFileSync(copyright, 'utf8');
      addText('copyright', text, owner);
      // Long licences are only named in the copyright file; carry their full text as well.
      for (const ref of new Set(text.match(/\/usr\/share\/common-licenses\/[A-Za-z0-9.+-]+/g) ?? [])) {
        const file = ref.replace(/[.]$/, '');
        if (existsSync(file)) addText(basename(file), readFileSync(file, 'utf8'), owner);
      }
    }
    return { name: c.name, version, license: c.license, url: c.url };
  })
  .sort(byName);

const runtimePackages = interfacePackages.filter((p) => p.scope === 'application runtime');
const developmentPackages = interfacePackages.filter((p) => p.scope !== 'application runtime');
writeFileSync(
  join(ui, 'src/about/licenseLists.json'),
  `${JSON.stringify({ runtimePackages, developmentPackages, coreComponents }, null, 1)}\n`,
);

const cell = (text) => String(text ?? '').replace(/\|/g, '\\|').replace(/\s+/g, ' ');
const row = (cells) => `| ${cells.map(cell).join(' | ')} |`;
const table = (head, rows) => [row(head), row(head.map(() => '---')), ...rows.map(row)].join('\n');
const fence = (text) => {
  let ticks = '```';
  while (text.includes(ticks)) ticks += '`';
  return `${ticks}\n${text.replace(/\s+$/, '')}\n${ticks}`;
};

const sections = [
  'Vantora üçüncü taraf bildirimleri',
  `Oluşturulma tarihi: ${new Date().toISOString().slice(0, 10)}`,
  'Vantora’nın kendi kullanım lisansı ayrı bir dosyadadır (VANTORA_LICENSE.txt) ve aşağıdaki bileşenlerin, araçların ve simgelerin lisanslarını değiştirmez.',
  '## Arayüz paketleri',
  'Arayüzün paket kilit dosyasındaki (package-lock.json) her paket ve bildirdiği lisans.',
  table(['Paket', 'Sürüm', 'Bildirilen lisans', 'Kaynak'], interfacePackages.map((p) => [p.name, p.version, p.license, p.url])),
  '## Çekirdek bileşenleri',
  'Masaüstü çekirdeğinin bağlandığı kitaplıklar; sürümler bu derlemenin sistem paketlerinden alınmıştır.',
  table(['Paket', 'Sürüm', 'Bildirilen lisans', 'Kaynak'], coreComponents.map((c) => [c.name, c.version, c.license, c.url])),
  '## Katalogdaki araçlar',
  'Vantora bu araçların hiçbirini kendisi içermez; WinGet ile kullanıcının isteği üzerine kurar. Koşullar her aracın kendi sağlayıcısına aittir.',
  table(
    ['Araç', 'Yayımcı', 'WinGet paket kimliği', 'Lisans/koşul sayfası'],
    catalog.map((t) => [t.name, t.publisher, t.packageId, `[Aç](${t.licenseUrl})`]),
  ),
  '## Marka ve araç simgeleri',
  'Araç simgeleri, sürümleri arayüz paketleri tablosunda sabitlenen simge setlerinden alınmıştır: Simple Icons (simple-icons), Devicon, SVG Logos ve VSCode Icons (@iconify-json paketleri). Her satır simgenin setini, setin bildirdiği lisansı ve çizimin kaynağını verir; hiçbir sette logosu bulunmayan araçlar için aracın kısa adıyla çizilmiş bir harf rozeti kullanılır. Marka adları ve logoları ilgili hak sahiplerine aittir; simge lisansları marka haklarını değiştirmez ve bu simgelerin kullanımı bir onay veya ortaklık anlamına gelmez.',
  table(
    ['Simge', 'Bildirilen hak/lisans', 'Kaynak'],
    Object.entries(brandIcons)
      .sort(([a], [b]) => a.localeCompare(b, 'en'))
      .map(([id, icon]) => [id, `${icon.license} (${icon.collection})`, icon.source || '—']),
  ),
  '## Yerel lisans ve bildirim metinleri',
  ...[...texts.values()]
    .sort((a, b) => a.owners[0].localeCompare(b.owners[0], 'en'))
    .map((t) => `### ${t.fileName} · ${t.key}\n\nBulunduğu paketler: ${t.owners.join(', ')}\n\n${fence(t.text)}`),
  'Yerel metni bulunmayan bileşenler için tablodaki bağlantı lisansa götürür.',
];
writeFileSync(join(ui, 'public/licenses/THIRD_PARTY_NOTICES.txt'), `${sections.join('\n\n')}\n`);
console.log(
  `${runtimePackages.length} runtime, ${developmentPackages.length} development, ${coreComponents.length} core, ${texts.size} texts`,
);
