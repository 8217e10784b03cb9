import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toolCatalog } from '../src/lib/catalog';
import { hold, update } from './fakeShell';
import { model, settle } from './probe';
import { goTo, installed, notDetected, startApp, unknown } from './viewHelpers';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

// What the grid shows, in order: guide ids, tool ids and "discover" for the discover card.
function gridItems(): string[] {
  const grid = document.querySelector('.tools-grid');
  if (!grid) return [];
  return [...grid.children].map(
    (el) => el.getAttribute('data-guide') ?? el.getAttribute('data-tool') ?? (el.classList.contains('discover-card') ? 'discover' : '?'),
  );
}

function tab(label: string) {
  return within(screen.getByRole('group', { name: 'Araç kategorileri' })).getByRole('button', { name: label });
}

function card(id: string): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-tool="${id}"]`);
  if (!el) throw new Error(`no card for ${id}`);
  return el;
}

function summary(): string | null {
  return document.querySelector('.filter-summary .summary-count')?.textContent ?? null;
}

describe('overview grid', () => {
  it('shows the two guides, the six chosen tools and the discover card while nothing filters', async () => {
    await startApp();
    expect(gridItems()).toEqual(['laravel', 'flutter', 'node', 'docker', 'python', 'android', 'mysql', 'git', 'discover']);
    expect(screen.getByText('Tek Tıkla Geliştirme Ortamı Kur')).toBeInTheDocument();
    expect(document.querySelector('.batch-count')?.textContent).toBe('6 araç · 66 araçlık katalog');
    expect(summary()).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: /Daha fazla araç keşfet/ }));
    expect(model().currentView).toBe('catalog');
  });

  it('shows every matching catalogue tool once a category is chosen, and keeps the discover card', async () => {
    await startApp();
    fireEvent.click(tab('Veritabanı'));
    const items = gridItems();
    expect(items.at(-1)).toBe('discover');
    expect(items.slice(0, -1)).toEqual(toolCatalog.filter((t) => t.group === 'Veritabanı').map((t) => t.id));
  });

  it('drops the discover card while searching', async () => {
    await startApp();
    act(() => model().setSearchText('git'));
    expect(gridItems()).not.toContain('discover');
  });
});

describe('category tabs', () => {
  it.each([
    ['Web', ['laravel', 'vscode', 'notepad', 'xampp']],
    ['Mobil', ['flutter', 'android']],
  ])('%s shows its guide before its tools', async (label, expected) => {
    await startApp();
    goTo('catalog');
    fireEvent.click(tab(label));
    expect(gridItems()).toEqual(expected);
    expect(summary()).toBe(`${expected.length} sonuç `);
  });

  it.each([
    ['Backend', 12],
    ['Veritabanı', 7],
    ['DevOps', 11],
    ['Yapay zekâ', 11],
    ['IDE', 17],
    ['CLI', 17],
  ])('%s shows %i tools over the whole catalogue', async (label, count) => {
    await startApp();
    goTo('catalog');
    fireEvent.click(tab(label));
    expect(gridItems()).toHaveLength(count);
    expect(summary()).toBe(`${count} sonuç `);
    expect(document.querySelector('.batch-count')?.textContent).toBe(`${count} araç · 66 araçlık katalog`);
  });

  it('a second click on the active tab returns to all, leaving the search and the status alone', async () => {
    await startApp();
    goTo('catalog');
    act(() => model().setSearchText('sql'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Kurulum durumu' }), { target: { value: 'not-detected' } });
    fireEvent.click(tab('DevOps'));
    expect(tab('DevOps')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(tab('CLI'));
    expect(model().activeCategory).toBe('CLI');
    expect(tab('DevOps')).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(tab('CLI'));
    expect(model().activeCategory).toBe('Tümü');
    expect(model().searchText).toBe('sql');
    expect(model().statusFilter).toBe('not-detected');
    expect(model().currentView).toBe('catalog');
  });
});

describe('status filter', () => {
  const detections = [installed('git', '2.45.1'), installed('node', '20.1.0'), notDetected('docker'), unknown('python')];

  it.each([
    ['installed', ['node', 'git']],
    ['updates', ['node']],
    ['not-detected', ['docker']],
  ])('"%s" shows no guide and counts tools only', async (value, expected) => {
    await startApp({ detections, updates: [update('node', '22.0.0')] });
    goTo('catalog');
    fireEvent.change(screen.getByRole('combobox', { name: 'Kurulum durumu' }), { target: { value } });
    expect(gridItems()).toEqual(expected);
    expect(summary()).toBe(`${expected.length} sonuç `);
  });

  it('offers its four options with their labels', async () => {
    await startApp();
    const options = within(screen.getByRole('combobox', { name: 'Kurulum durumu' })).getAllByRole('option');
    expect(options.map((o) => [(o as HTMLOptionElement).value, o.textContent])).toEqual([
      ['all', 'Tümü'],
      ['installed', 'Kurulu'],
      ['not-detected', 'Algılanmayan'],
      ['updates', 'Güncelleme var'],
    ]);
  });
});

describe('search and clearing filters', () => {
  it('summarises a search with the text in curly quotes and clears everything from the summary', async () => {
    await startApp();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Araç ara' }), { target: { value: 'Flutter' } });
    expect(model().currentView).toBe('catalog');
    expect(gridItems()).toEqual(['flutter']);
    expect(summary()).toBe('1 sonuç · “Flutter”');

    fireEvent.click(within(document.querySelector('.filter-summary') as HTMLElement).getByRole('button', { name: 'Filtreleri temizle' }));
    expect(model().searchText).toBe('');
    expect(summary()).toBeNull();
    expect(model().currentView).toBe('catalog');
    expect(gridItems()).toHaveLength(68);
  });

  it('shows the empty state when nothing matches, and its button resets the filters', async () => {
    await startApp();
    goTo('catalog');
    fireEvent.click(tab('Mobil'));
    act(() => model().setSearchText('kubernetes'));
    expect(gridItems()).toEqual([]);
    expect(screen.getByText('Aradığın araç bulunamadı.')).toBeInTheDocument();
    expect(summary()).toBe('0 sonuç · “kubernetes”');
    fireEvent.click(within(document.querySelector('.catalog-empty') as HTMLElement).getByRole('button', { name: 'Filtreleri temizle' }));
    expect([model().searchText, model().activeCategory, model().statusFilter]).toEqual(['', 'Tümü', 'all']);
  });
});

describe('"Görünenleri seç"', () => {
  it('adds the visible tools that are not installed, keeps the order and repeats nothing', async () => {
    await startApp({ detections: [installed('docker'), installed('git')] });
    act(() => model().setSelectedToolIds(['python']));
    fireEvent.click(screen.getByRole('button', { name: 'Görünenleri seç' }));
    expect(model().selectedToolIds).toEqual(['python', 'node', 'android', 'mysql']);
    expect(screen.getByRole('status')).toHaveTextContent('Görünen araçlar seçim listene eklendi.');
  });

  it('is disabled when every visible tool is installed', async () => {
    await startApp({ detections: ['node', 'docker', 'python', 'android', 'mysql', 'git'].map((id) => installed(id)) });
    expect(screen.getByRole('button', { name: 'Görünenleri seç' })).toBeDisabled();
  });
});

describe('tool card corner button', () => {
  const detections = [installed('git', '2.45.1'), installed('node', '20.1.0')];

  // The symbol: a 14 px check while selected, else a refresh for an update, a 13 px check when installed.
  it.each([
    { id: 'node', selected: false, label: 'Node.js güncelle', symbol: 'refresh-cw 13' },
    { id: 'git', selected: false, label: 'Git ayrıntıları', symbol: 'check 13' },
    { id: 'docker', selected: false, label: 'Docker seç', symbol: '' },
    { id: 'docker', selected: true, label: 'Docker seçimini kaldır', symbol: 'check 14' },
    { id: 'git', selected: true, label: 'Git ayrıntıları', symbol: 'check 14' },
    { id: 'node', selected: true, label: 'Node.js güncelle', symbol: 'check 14' },
  ])('$id (selected: $selected) is labelled "$label" and shows "$symbol"', async ({ id, selected, label, symbol }) => {
    await startApp({ detections, updates: [update('node', '22.0.0')] });
    if (selected) act(() => model().setSelectedToolIds([id]));
    const button = within(card(id)).getByRole('button', { name: label });
    expect(button).toHaveAttribute('aria-pressed', String(selected));
    expect(button.classList.contains('checked')).toBe(selected);
    expect(card(id).classList.contains('selected')).toBe(selected);
    const icon = button.querySelector('svg');
    const shown = icon ? `${icon.getAttribute('class')?.match(/lucide-(check|refresh-cw)\b/)?.[1]} ${icon.getAttribute('width')}` : '';
    expect(shown).toBe(symbol);
  });

  it('opens the upgrade plan of an installed tool with a known update, leaving the selection alone', async () => {
    await startApp({ detections, updates: [update('node', '22.0.0')] });
    act(() => model().setSelectedToolIds(['python']));
    fireEvent.click(within(card('node')).getByRole('button', { name: 'Node.js güncelle' }));
    expect(model().reviewPlan).toEqual({
      ids: ['node'],
      action: 'upgrade',
      targetVersions: { node: '22.0.0' },
      packageIds: { node: 'Pkg.node' },
    });
    expect(model().selectedToolIds).toEqual(['python']);
  });

  it('opens the details of an installed tool without update, and toggles a tool that is not installed', async () => {
    await startApp({ detections });
    fireEvent.click(within(card('git')).getByRole('button', { name: 'Git ayrıntıları' }));
    expect(screen.getByRole('dialog', { name: 'Git' })).toHaveAttribute('open');
    expect(model().selectedToolIds).toEqual([]);
    act(() => model().setDetailsTool(null));

    fireEvent.click(within(card('docker')).getByRole('button', { name: 'Docker seç' }));
    expect(model().selectedToolIds).toEqual(['docker']);
    fireEvent.click(within(card('docker')).getByRole('button', { name: 'Docker seçimini kaldır' }));
    expect(model().selectedToolIds).toEqual([]);
  });
});

describe('tool card footer', () => {
  it('shows the installed version and "Kurulu", or "Sürüm seç" and "WinGet", and opens the version picker', async () => {
    await startApp({ detections: [installed('git', '2.45.1')], updates: [update('git')] });
    const git = within(card('git')).getByRole('button', { name: 'Git sürüm seç' });
    expect(git).toHaveTextContent('v2.45.1');
    expect(git).toHaveClass('update-badge');
    expect(within(card('git')).getByText('Kurulu')).toHaveClass('installed-caption');
    const docker = within(card('docker')).getByRole('button', { name: 'Docker sürüm seç' });
    expect(docker).toHaveTextContent('Sürüm seç');
    expect(docker).not.toHaveClass('update-badge');
    expect(within(card('docker')).getByText('WinGet')).toBeInTheDocument();

    fireEvent.click(docker);
    expect(model().versionPickerRequest?.tool.id).toBe('docker');
    expect(model().versionPickerRequest?.packageId).toBeUndefined();
  });

  it('disables the version buttons while a scan runs', async () => {
    const shell = await startApp();
    shell.reply('scan_tools', () => hold);
    goTo('catalog');
    fireEvent.click(screen.getByRole('button', { name: 'Sistemi tara' }));
    expect(within(card('git')).getByRole('button', { name: 'Git sürüm seç' })).toBeDisabled();
    shell.resolveNext('scan_tools', [installed('git', '2.46.0')]);
    await settle();
    expect(within(card('git')).getByRole('button', { name: 'Git sürüm seç' })).toBeEnabled();
    expect(within(card('git')).getByRole('button', { name: 'Git sürüm seç' })).toHaveTextContent('v2.46.0');
  });
});

describe('catalogue page scan button', () => {
  it('reads "Taranıyor..." and is disabled while the scan runs, and shows a scan failure unchanged', async () => {
    const shell = await startApp();
    shell.reply('scan_tools', () => hold);
    goTo('catalog');
    expect(screen.getByRole('heading', { level: 1, name: 'Araçlar' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Sistemi tara' }));
    const busy = screen.getByRole('button', { name: 'Taranıyor...' });
    expect(busy).toBeDisabled();
    expect(busy.querySelector('svg')).toHaveClass('spin');
    expect(shell.callsOf('system_info')).toHaveLength(2);

    shell.rejectNext('scan_tools', 'Envanter okunamadı: WinGet yanıt vermedi');
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('Envanter okunamadı: WinGet yanıt vermedi');
    expect(screen.getByRole('button', { name: 'Sistemi tara' })).toBeEnabled();
  });
});

describe('guide cards', () => {
  it.each(['Laravel + XAMPP', 'Laravel + XAMPP kurulum rehberi', 'İncele'])('"%s" opens the guide', async (name) => {
    await startApp();
    const laravel = document.querySelector<HTMLElement>('[data-guide="laravel"]')!;
    fireEvent.click(within(laravel).getByRole('button', { name }));
    expect(screen.getByRole('dialog', { name: 'Laravel + XAMPP' })).toHaveAttribute('open');
    expect(within(laravel).getByText('Kurulum rehberi')).toBeInTheDocument();
  });
});
