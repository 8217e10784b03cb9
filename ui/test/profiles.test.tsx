import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findTool } from '../src/lib/catalog';
import { profileTable, profileTabs } from '../src/lib/profiles';
import { model } from './probe';
import { goTo, installed, startApp, unknown } from './viewHelpers';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function shownIds(): string[] {
  return [...document.querySelectorAll('.profile-card')].map((el) => el.getAttribute('data-profile') ?? '?');
}

function profileCard(id: string): HTMLElement {
  return document.querySelector<HTMLElement>(`[data-profile="${id}"]`)!;
}

function search(text: string) {
  fireEvent.change(screen.getByRole('searchbox', { name: 'Hazır ortam ara' }), { target: { value: text } });
}

function chooseTab(label: string) {
  fireEvent.click(within(screen.getByRole('group', { name: 'Ortam kategorileri' })).getByRole('button', { name: label }));
}

async function openProfiles(state: Parameters<typeof startApp>[0] = {}) {
  const shell = await startApp(state);
  goTo('profiles');
  return shell;
}

describe('profile data', () => {
  it('names only catalogue tools, uses only existing tabs and features exactly two profiles', () => {
    for (const profile of profileTable) {
      for (const id of profile.toolIds) expect(findTool(id), `${profile.id}: ${id}`).toBeDefined();
      expect(profileTabs).toContain(profile.group);
      expect(profile.highlights).toHaveLength(3);
    }
    expect(profileTable.filter((p) => p.featured).map((p) => p.id)).toEqual(['ai-coding', 'web']);
  });
});

describe('profiles page filters', () => {
  it.each([
    ['json', ['cli']],
    ['IDE', ['dotnet', 'mobile', 'rust', 'cpp']],
    ['ide', ['dotnet']],
    ['AI', ['ai-coding']],
    ['git', ['ai-coding', 'cli', 'rust', 'go']],
    ['yapay zekâ', ['ai-coding', 'local-ai']],
    ['yapay zeka', []],
  ])('search "%s" shows %j', async (text, expected) => {
    await openProfiles();
    search(text);
    expect(shownIds()).toEqual(expected);
    expect(screen.getByText(`${expected.length} ortam`)).toBeInTheDocument();
  });

  it('combines the tab with the search and titles the section after the tab', async () => {
    await openProfiles();
    expect(screen.getByRole('heading', { name: 'Çalışma tarzına uygun bir ortam seç' })).toBeInTheDocument();
    expect(shownIds()).toHaveLength(12);
    chooseTab('Backend');
    expect(shownIds()).toEqual(['python', 'dotnet', 'rust', 'go', 'cpp']);
    expect(screen.getByRole('heading', { name: 'Backend ortamları' })).toBeInTheDocument();
    search('Go');
    expect(shownIds()).toEqual(['go']);
  });

  it('shows the empty state when nothing matches and resets tab and search from it', async () => {
    await openProfiles();
    chooseTab('Mobil');
    search('kubernetes');
    expect(shownIds()).toEqual([]);
    expect(screen.getByText('Bu aramada ortam bulunamadı.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Filtreleri temizle' }));
    expect(shownIds()).toHaveLength(12);
    expect(screen.getByRole('searchbox', { name: 'Hazır ortam ara' })).toHaveValue('');
  });

  it('forgets its tab and search when the page is left', async () => {
    await openProfiles();
    chooseTab('CLI');
    search('json');
    goTo('overview');
    goTo('profiles');
    expect(shownIds()).toHaveLength(12);
    expect(screen.getByRole('searchbox', { name: 'Hazır ortam ara' })).toHaveValue('');
  });

  it('is not filtered by the title-bar search, which moves to the catalogue', async () => {
    await openProfiles();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Araç ara' }), { target: { value: 'json' } });
    expect(model().currentView).toBe('catalog');
  });
});

describe('profile cards', () => {
  const everyWebTool = ['vscode', 'git', 'node'].map((id) => installed(id));

  it.each([
    {
      name: 'nothing installed',
      detections: [],
      selected: [],
      readiness: ['Yeni bir başlangıca hazır', '3 araç kurulacak'],
      bar: '0%',
      button: { label: 'Seçime ekle', kind: 'primary', icon: 'plus', disabled: false },
    },
    {
      name: 'partly installed, an "unknown" scan counted as missing',
      detections: [installed('git'), unknown('node')],
      selected: [],
      readiness: ['1/3 araç kurulu', '2 araç kurulacak'],
      bar: `${(1 / 3) * 100}%`,
      button: { label: 'Seçime ekle', kind: 'primary', icon: 'plus', disabled: false },
    },
    {
      name: 'every missing tool already chosen',
      detections: [installed('git')],
      selected: ['node', 'vscode'],
      readiness: ['1/3 araç kurulu', '2 araç kurulacak'],
      bar: `${(1 / 3) * 100}%`,
      button: { label: 'Seçime ekle', kind: 'secondary', icon: 'check', disabled: false },
    },
    {
      name: 'everything installed',
      detections: everyWebTool,
      selected: [],
      readiness: ['3/3 araç kurulu', 'Tamamı hazır'],
      bar: '100%',
      button: { label: 'Ortam hazır', kind: 'primary', icon: 'check', disabled: true },
    },
  ])('$name', async ({ detections, selected, readiness, bar, button }) => {
    await openProfiles({ detections });
    act(() => model().setSelectedToolIds(selected));
    const card = profileCard('web');
    const line = card.querySelector('.profile-readiness')!;
    expect([...line.children].map((el) => el.textContent)).toEqual(readiness);
    expect(card.querySelector<HTMLElement>('.readiness-bar span')!.style.width).toBe(bar);
    const add = within(card).getByRole('button', { name: button.label });
    expect(add).toHaveClass(button.kind);
    expect(add.querySelector('svg')).toHaveClass(`lucide-${button.icon}`);
    expect(add.hasAttribute('disabled')).toBe(button.disabled);
  });

  it('adds the missing tools in profile order, and adding again only repeats the toast', async () => {
    await openProfiles({ detections: [installed('git')] });
    act(() => model().setSelectedToolIds(['node']));
    const card = profileCard('ai-coding');
    fireEvent.click(within(card).getByRole('button', { name: 'Seçime ekle' }));
    expect(model().selectedToolIds).toEqual(['node', 'cursor', 'codex-cli', 'claude-code']);
    expect(screen.getByRole('status')).toHaveTextContent('Yapay zekâ ile kodla seçim listene eklendi.');
    act(() => model().clearToast());
    fireEvent.click(within(card).getByRole('button', { name: 'Seçime ekle' }));
    expect(model().selectedToolIds).toEqual(['node', 'cursor', 'codex-cli', 'claude-code']);
    expect(screen.getByRole('status')).toHaveTextContent('Yapay zekâ ile kodla seçim listene eklendi.');
  });

  it.each([
    ['cli', 4, '+3', '7 araç'],
    ['devops', 4, '+1', '5 araç'],
    ['web', 3, null, '3 araç'],
  ])('the preview of "%s" shows %i icons, then %s, and the tool count', async (id, icons, more, count) => {
    await openProfiles();
    const preview = within(profileCard(id)).getByRole('button', { name: `${profileTable.find((p) => p.id === id)!.name} araçlarını incele` });
    expect(preview.querySelectorAll('.brand-icon')).toHaveLength(icons);
    expect(preview.querySelector('.preview-more')?.textContent ?? null).toBe(more);
    expect(preview.querySelector('.preview-count')?.textContent).toBe(count);
  });

  it('marks the featured profiles and draws each card in its accent colour', async () => {
    await openProfiles();
    expect(profileCard('ai-coding')).toHaveClass('featured-environment');
    expect(within(profileCard('ai-coding')).getByText('ÖNE ÇIKAN')).toBeInTheDocument();
    expect(within(profileCard('go')).queryByText('ÖNE ÇIKAN')).toBeNull();
    expect(profileCard('go').style.getPropertyValue('--profile-accent')).toBe('#318da1');
    expect(within(profileCard('go')).getByRole('heading', { level: 2, name: 'Go geliştirme' })).toBeInTheDocument();
  });
});

describe('profile customiser', () => {
  function openCustomizer(id: string, via: 'preview' | 'button' = 'button') {
    const card = profileCard(id);
    const profile = profileTable.find((p) => p.id === id)!;
    const name = via === 'button' ? 'Özelleştir' : `${profile.name} araçlarını incele`;
    fireEvent.click(within(card).getByRole('button', { name }));
    return screen.getByRole('dialog', { name: `${profile.name} · Ortamı özelleştir` });
  }

  it.each(['button', 'preview'] as const)('opens from the %s with the missing tools ticked and installed ones fixed', async (via) => {
    await openProfiles({ detections: [installed('git', '2.45.1'), installed('python', null)] });
    const dialog = openCustomizer('python', via);
    expect(within(dialog).getByText(/^Otomasyon, veri çalışmaları.*İhtiyacın olmayan araçları listeden çıkarabilirsin\.$/)).toBeInTheDocument();
    const gitBox = within(dialog).getByRole('checkbox', { name: 'Git ortam seçimi' });
    expect(gitBox).toBeChecked();
    expect(gitBox).toBeDisabled();
    expect(within(dialog).getByText('Kurulu · v2.45.1')).toBeInTheDocument();
    expect(within(dialog).getByText('Kurulu')).toBeInTheDocument();
    expect(within(dialog).getByText(findTool('uv')!.description)).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: '2 aracı seçime ekle' })).toBeEnabled();
  });

  it('adds the ticked tools in the order they were ticked and closes', async () => {
    await openProfiles({ detections: [installed('git')] });
    const dialog = openCustomizer('devops');
    fireEvent.click(within(dialog).getByRole('checkbox', { name: `${findTool('docker')!.name} ortam seçimi` }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: `${findTool('helm')!.name} ortam seçimi` }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: `${findTool('docker')!.name} ortam seçimi` }));
    fireEvent.click(within(dialog).getByRole('button', { name: '3 aracı seçime ekle' }));
    expect(model().selectedToolIds).toEqual(['kubectl', 'terraform', 'docker']);
    expect(model().customizingProfile).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('Container & DevOps seçim listene eklendi.');
  });

  it('disables adding once everything is unticked', async () => {
    await openProfiles();
    const dialog = openCustomizer('go');
    for (const id of ['go', 'goland', 'git']) {
      fireEvent.click(within(dialog).getByRole('checkbox', { name: `${findTool(id)!.name} ortam seçimi` }));
    }
    expect(within(dialog).getByRole('button', { name: '0 aracı seçime ekle' })).toBeDisabled();
  });

  it('keeps its ticked list when a scan changes what is installed after it opened', async () => {
    const shell = await openProfiles();
    const dialog = openCustomizer('go');
    shell.reply('scan_tools', () => [installed('git', '2.46.0')]);
    await act(async () => {
      model().rescanSystem();
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    });
    const gitBox = within(dialog).getByRole('checkbox', { name: 'Git ortam seçimi' });
    expect(gitBox).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: '3 aracı seçime ekle' })).toBeInTheDocument();
  });

  it('closes without adding anything', async () => {
    await openProfiles();
    const dialog = openCustomizer('go');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Pencereyi kapat' }));
    expect(model().customizingProfile).toBeNull();
    expect(model().selectedToolIds).toEqual([]);
  });
});
