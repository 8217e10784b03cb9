import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { licenseFetchRefusal } from '../src/about/AboutModal';
import { licenseLists, type PackageLicense } from '../src/about/licenseData';
import { LicenseList } from '../src/about/LicenseList';
import { brandIcons } from '../src/lib/brandIcons';
import { toolCatalog } from '../src/lib/catalog';
import { answeringShell } from './fakeShell';
import { renderApp, settle } from './probe';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

const uiFolder = `${resolve(__dirname, '..')}/`;

async function openAbout(inShell = true) {
  renderApp(inShell ? answeringShell().reply('plugin:app|version', () => '0.3.1') : null);
  await settle();
  fireEvent.click(screen.getByRole('button', { name: /^Vantora v/ }));
  return screen.getByRole('dialog', { name: 'Vantora hakkında' });
}

function fetchStub(...answers: Array<() => Promise<unknown>>) {
  const fetchMock = vi.fn();
  for (const answer of answers) fetchMock.mockImplementationOnce(answer);
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

// Opens a folding group the way a click on its summary does.
function openFold(summary: string) {
  const details = screen.getByText(summary).closest('details')!;
  act(() => {
    details.open = true;
    details.dispatchEvent(new Event('toggle'));
  });
  return details;
}

const ok = (text: string) => () => Promise.resolve({ ok: true, status: 200, text: () => Promise.resolve(text) });

describe('about box', () => {
  it.each([
    [true, 'Araç kurulum ve güncellemeleri bu sürümde Windows’ta WinGet ile yürütülür. Masaüstü bildirimleri Windows ve macOS’ta yerel bildirim servisini kullanır. İşlem geçmişi bu bilgisayardaki SQLite veritabanında saklanır.', 'v0.3.1'],
    [false, 'Bu ekran arayüz önizlemesidir. Gerçek WinGet işlemleri masaüstü uygulamasında çalışır; hesap veya giriş gerekmez.', 'v0.1.0'],
  ])('in shell %s shows its local-work note and the version; "Anladım" closes it', async (inShell, note, version) => {
    const dialog = await openAbout(inShell);
    expect(within(dialog).getByText(note)).toBeInTheDocument();
    expect(within(dialog).getByText(version)).toHaveClass('about-version');
    expect(within(dialog).getByText('Geliştirmeye hazır.')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Anladım' }));
    expect(screen.queryByRole('dialog', { name: 'Vantora hakkında' })).toBeNull();
  });

  it('a folding group builds its rows only once opened', async () => {
    await openAbout();
    const summary = `Masaüstü çekirdeğinin bileşenleri (${licenseLists.coreComponents.length})`;
    expect(screen.queryByRole('link', { name: 'libsodium lisans kaynağını aç' })).toBeNull();
    openFold(`Uygulama bileşenleri: ${licenseLists.runtimePackages.length} arayüz paketi, ${licenseLists.coreComponents.length} çekirdek bileşeni, ${licenseLists.developmentPackages.length} geliştirme paketi`);
    const fold = openFold(summary);
    expect(within(fold).getAllByRole('listitem')).toHaveLength(licenseLists.coreComponents.length);
    expect(within(fold).getByRole('link', { name: 'libsodium lisans kaynağını aç' })).toBeInTheDocument();
  });

  it('counts in the summaries come from the lists', async () => {
    const dialog = await openAbout();
    const { runtimePackages, coreComponents, developmentPackages, iconLicenses } = licenseLists;
    openFold(`Uygulama bileşenleri: ${runtimePackages.length} arayüz paketi, ${coreComponents.length} çekirdek bileşeni, ${developmentPackages.length} geliştirme paketi`);
    expect(within(dialog).getByText(`Uygulamada çalışan arayüz paketleri (${runtimePackages.length})`)).toBeInTheDocument();
    expect(within(dialog).getByText(`Masaüstü çekirdeğinin bileşenleri (${coreComponents.length})`)).toBeInTheDocument();
    expect(within(dialog).getByText(`Derleme ve geliştirme araçları (${developmentPackages.length})`)).toBeInTheDocument();
    expect(within(dialog).getByText(`Katalogdaki araçların lisansları (${toolCatalog.length})`)).toBeInTheDocument();
    expect(within(dialog).getByText(`Marka ve araç simgeleri (${iconLicenses.length})`)).toBeInTheDocument();
  });

  it('a catalogue licence link goes to the core with the tool id', async () => {
    const shell = answeringShell().reply('open_catalog_link', () => null);
    renderApp(shell);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: /^Vantora v/ }));
    const tool = toolCatalog.find((t) => toolCatalog.findIndex((o) => o.licenseUrl === t.licenseUrl) === toolCatalog.indexOf(t))!;
    const fold = openFold(`Katalogdaki araçların lisansları (${toolCatalog.length})`);
    expect(within(fold).getAllByRole('listitem')).toHaveLength(toolCatalog.length);
    const row = within(fold).getByText(`${tool.publisher} · ${tool.packageId}`).closest('li')!;
    fireEvent.click(within(row).getByRole('link', { name: 'Lisans' }));
    expect(shell.callsOf('open_catalog_link').map((c) => c.args)).toEqual([{ toolId: tool.id }]);
  });
});

describe('licence texts', () => {
  it('the product licence shows, hides without a second fetch and is fetched again after reopening', async () => {
    const fetchMock = fetchStub(ok('# Lisans A'), ok('# Lisans B'));
    let dialog = await openAbout();
    const button = () => within(dialog).getByRole('button', { name: /Vantora lisans metnini/ });
    fireEvent.click(button());
    await settle();
    expect(fetchMock).toHaveBeenCalledWith('/licenses/VANTORA_LICENSE.txt');
    expect(within(dialog).getByText('# Lisans A')).toBeInTheDocument();
    expect(button()).toHaveTextContent('Vantora lisans metnini gizle');
    fireEvent.click(button());
    expect(within(dialog).queryByText('# Lisans A')).toBeNull();
    expect(button()).toHaveTextContent('Vantora lisans metnini oku');
    expect(fetchMock).toHaveBeenCalledTimes(1);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Anladım' }));
    fireEvent.click(screen.getByRole('button', { name: /^Vantora v/ }));
    dialog = screen.getByRole('dialog', { name: 'Vantora hakkında' });
    fireEvent.click(button());
    await settle();
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(within(dialog).getByText('# Lisans B')).toBeInTheDocument();
  });

  it('each licence button keeps its own loading state: the other one loading never lets it fetch twice', async () => {
    const finish: Array<(value: unknown) => void> = [];
    const pending = (text: string) => () =>
      new Promise((resolve) => finish.push(resolve)).then(() => ({ ok: true, status: 200, text: () => Promise.resolve(text) }));
    const fetchMock = fetchStub(pending('# Lisans'), pending('NOTICES'));
    const dialog = await openAbout();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Vantora lisans metnini oku' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Tam üçüncü taraf bildirimlerini oku' }));
    const productButton = within(dialog).getByRole('button', { name: 'Lisans metni yükleniyor…' });
    expect(productButton).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: 'Bildirimler yükleniyor…' })).toBeDisabled();
    fireEvent.click(productButton);
    expect(fetchMock).toHaveBeenCalledTimes(2);

    finish[1](null);
    await settle();
    expect(within(dialog).getByText('NOTICES')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Lisans metni yükleniyor…' })).toBeDisabled();
    finish[0](null);
    await settle();
    expect(within(dialog).getByText('# Lisans')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Vantora lisans metnini gizle' })).toBeEnabled();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an unsuccessful reply', () => Promise.resolve({ ok: false, status: 404, text: () => Promise.resolve('yok') }), licenseFetchRefusal],
    ['a thrown error', () => Promise.reject(new TypeError('Load failed')), 'Load failed'],
    ['a thrown plain value', () => Promise.reject('bağlantı yok'), 'bağlantı yok'],
  ])('the notices after %s show the reason below their button, which works again', async (_, failure, text) => {
    let finish: (value: unknown) => void = () => {};
    const fetchMock = fetchStub(
      () => new Promise((resolve) => (finish = resolve)).then(failure),
      ok('NOTICES'),
    );
    const dialog = await openAbout();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Tam üçüncü taraf bildirimlerini oku' }));
    expect(fetchMock).toHaveBeenCalledWith('/licenses/THIRD_PARTY_NOTICES.txt');
    expect(within(dialog).getByRole('button', { name: 'Bildirimler yükleniyor…' })).toBeDisabled();
    finish(null);
    await settle();
    const alert = within(dialog).getByRole('alert');
    expect(alert).toHaveTextContent(text);
    expect(alert.previousElementSibling).toHaveTextContent('Tam üçüncü taraf bildirimlerini oku');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Tam üçüncü taraf bildirimlerini oku' }));
    await settle();
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(within(dialog).getByText('NOTICES')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Tam bildirimleri gizle' })).toBeEnabled();
  });
});

describe('licence lists', () => {
  it.each([
    ['application runtime', '19.3.1 · uygulama'],
    ['build and development', '19.3.1 · geliştirme aracı'],
    [undefined, '19.3.1'],
  ] as const)('a row with scope %s reads "%s"', (scope, line) => {
    const entry: PackageLicense = { name: 'react', version: '19.3.1', license: 'MIT', url: 'https://example.invalid/react', ...(scope ? { scope } : {}) };
    render(<LicenseList entries={[entry, entry]} />);
    expect(screen.getAllByText(line)).toHaveLength(2);
    expect(screen.getAllByRole('link', { name: 'react lisans kaynağını aç' })[0]).toHaveAttribute('href', entry.url);
  });

  it('the interface packages are exactly those of the lock file, split by its dev flag, in name order', () => {
    const lock = JSON.parse(readFileSync(`${uiFolder}package-lock.json`, 'utf8')) as {
      packages: Record<string, { version: string; dev?: boolean; devOptional?: boolean }>;
    };
    const fromLock = Object.entries(lock.packages)
      .filter(([path]) => path)
      .map(([path, info]) => ({
        name: path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length),
        version: info.version,
        dev: Boolean(info.dev || info.devOptional),
      }));
    const key = (p: { name: string; version: string }) => `${p.name}@${p.version}`;
    const { runtimePackages, developmentPackages } = licenseLists;
    expect(runtimePackages.map(key).sort()).toEqual(fromLock.filter((p) => !p.dev).map(key).sort());
    expect(developmentPackages.map(key).sort()).toEqual(fromLock.filter((p) => p.dev).map(key).sort());
    expect(runtimePackages.map((p) => p.name)).toContain('react');
    for (const list of [runtimePackages, developmentPackages, licenseLists.coreComponents]) {
      const names = list.map((p) => p.name);
      expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b, 'en')));
    }
  });

  it('the notices name every package, component, tool and picture of the lists', () => {
    const notices = readFileSync(`${uiFolder}public/licenses/THIRD_PARTY_NOTICES.txt`, 'utf8');
    const { runtimePackages, developmentPackages, coreComponents, iconLicenses } = licenseLists;
    for (const p of [...runtimePackages, ...developmentPackages, ...coreComponents]) {
      expect(notices).toContain(`| ${p.name} | ${p.version} | ${p.license} |`);
    }
    for (const tool of toolCatalog) expect(notices).toContain(`| ${tool.packageId} | [Aç](${tool.licenseUrl}) |`);
    expect(iconLicenses.map((i) => i.name)).toEqual(Object.keys(brandIcons).sort((a, b) => a.localeCompare(b, 'en')));
    const iconSection = notices.slice(notices.indexOf('## Marka ve araç simgeleri'), notices.indexOf('## Yerel lisans'));
    const iconRows = iconSection.split('\n').filter((l) => l.startsWith('| ') && !l.startsWith('| Simge') && !l.startsWith('| ---'));
    expect(iconRows.map((l) => l.split(' | ')[0].slice(2))).toEqual(iconLicenses.map((i) => i.name));
  });
});
