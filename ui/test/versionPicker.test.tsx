import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findTool } from '../src/lib/catalog';
import { previewVersionsRefusal } from '../src/lib/coreBridge';
import type { Detection, Installation, Tool } from '../src/lib/types';
import { hold, runningSnapshot } from './fakeShell';
import { model, renderApp } from './probe';
import { job, renderScene, sceneShell, settle, tick } from './viewHarness';

vi.mock('../src/components/AppUpdateCard', async () => ({ AppUpdateCard: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const python = findTool('python') as Tool;
const node = findTool('node') as Tool;
const P = 'Python.Python.3.12';

function detection(toolId: string, installations: Installation[]): Detection {
  const first = installations[0];
  return { toolId, status: 'installed', version: first?.version ?? null, packageId: first?.packageId ?? null, installations };
}

function copy(packageId: string | null, version: string | null, active = true): Installation {
  return { packageId, version, method: packageId ? 'winget' : 'path', active };
}

async function openPicker(tool: Tool, installations: Installation[] = [], request: { packageId?: string; version?: string } = {}, busy = false) {
  const shell = sceneShell({
    detections: installations.length ? [detection(tool.id, installations)] : [],
    snapshot: busy ? runningSnapshot : undefined,
  });
  await renderScene(shell);
  act(() => model().openVersionPicker(tool, request.packageId, request.version));
  return shell;
}

function picker(): HTMLElement {
  const dialog = document.querySelector('dialog.version-modal');
  if (!dialog) throw new Error('version picker not open');
  return dialog as HTMLElement;
}

const inPicker = () => within(picker());
const versionSelect = () => inPicker().getByRole('combobox', { name: 'Kurulacak sürüm' }) as HTMLSelectElement;
const channelSelect = () => inPicker().getByRole('combobox', { name: 'Sürüm kanalı' }) as HTMLSelectElement;
const reviewButton = () => inPicker().getByRole('button', { name: /Planı incele/ });

async function answerVersions(shell: ReturnType<typeof sceneShell>, versions: string[]) {
  shell.resolveNext('get_package_versions', versions);
  await settle();
}

describe('opening the picker', () => {
  it('shows the tool, its installed copy and a loading list, then preselects the installed version', async () => {
    const shell = await openPicker(python, [copy(P, '3.12.1')]);
    expect(screen.getByRole('dialog', { name: 'Python sürüm seçimi' })).toBe(picker());
    expect(inPicker().getByRole('heading', { name: 'Python' })).toBeInTheDocument();
    expect(inPicker().getByRole('list', { name: 'Araç özellikleri' }).textContent).toBe('Programlama DiliGeliştirmePopüler');
    const card = inPicker().getByRole('region', { name: 'Bu bilgisayarda kurulu sürüm' });
    expect(card.textContent).toContain('v3.12.1');
    expect(within(card).getByText(P, { selector: 'code' })).toBeInTheDocument();
    expect(shell.callsOf('get_package_versions').map((c) => c.args)).toEqual([{ toolId: 'python', packageId: P }]);
    expect(channelSelect().value).toBe(P);

    expect(versionSelect()).toBeDisabled();
    expect(versionSelect().textContent).toBe('Sürümler yükleniyor...');
    expect(inPicker().getByRole('region', { name: 'WinGet paket kaynağı' }).textContent).toContain('WinGet sürümleri yükleniyor…');
    expect(inPicker().getByRole('button', { name: /Sürümler yükleniyor…/ })).toBeDisabled();
    expect(inPicker().getByRole('button', { name: /Yenile/ })).toBeDisabled();
    expect(reviewButton()).toBeDisabled();

    await answerVersions(shell, ['3.12.4', '3.12.2', '3.12.1', '3.12.0-rc1']);
    expect(versionSelect()).toBeEnabled();
    expect(versionSelect().value).toBe('3.12.1');
    expect([...versionSelect().options].map((o) => o.textContent)).toEqual([
      '3.12.4 · Kararlı',
      '3.12.2 · Kararlı',
      '3.12.1 · Kararlı',
      '3.12.0-rc1 · Ön sürüm',
    ]);
    expect(inPicker().getByText(
      'WinGet kaynağında 4 sürüm bulundu. Listede yalnızca bu kanalda sunulan sürümler yer alır.',
    )).toBeInTheDocument();
    expect(inPicker().getByText('Seçtiğin sürüm zaten kurulu.')).toBeInTheDocument();
    expect(reviewButton()).toBeEnabled();
  });

  it('a tool without a detection shows no installed card and plans without a removal', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1', '3.13.0']);
    expect(inPicker().queryByRole('region', { name: 'Bu bilgisayarda kurulu sürüm' })).toBeNull();
    expect(versionSelect().value).toBe('3.13.1');
    fireEvent.click(reviewButton());
    expect(picker().querySelector('.version-plan-step.remove')).toBeNull();
    expect(picker().querySelector('.plan-note')?.textContent).toBe(
      'Kurulum seçtiğin tam sürüme sabitlenir. Yükleyici gerektiğinde Windows yönetici izni isteyebilir.',
    );
  });

  it('from a retry preselects the job’s channel and version, or the installed one when the list lost it', async () => {
    const shell = await openPicker(node, [copy('OpenJS.NodeJS.22', '22.3.0')], { packageId: 'OpenJS.NodeJS.22', version: '22.9.0' });
    expect(channelSelect().value).toBe('OpenJS.NodeJS.22');
    await answerVersions(shell, ['22.11.0', '22.3.0', '22.1.0']);
    expect(versionSelect().value).toBe('22.3.0');
  });

  it('with 12 versions counts 11 others and never lists the chosen one; a pick swaps them', async () => {
    const shell = await openPicker(python);
    const versions = Array.from({ length: 12 }, (_, i) => `3.12.${11 - i}`);
    await answerVersions(shell, versions);
    const toggle = inPicker().getByRole('button', { name: /Diğer sürümleri gör \(11\)/ });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(toggle);
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    const options = () => within(inPicker().getByRole('listbox', { name: 'Diğer sürümler' })).getAllByRole('option');
    expect(options().map((o) => o.querySelector('strong')?.textContent)).toEqual(versions.slice(1));
    fireEvent.click(options()[4]);
    expect(versionSelect().value).toBe('3.12.6');
    expect(options().map((o) => o.querySelector('strong')?.textContent)).toEqual(versions.filter((v) => v !== '3.12.6'));
  });
});

describe('loading versions', () => {
  it('shows a failed load with the core text and tries again with "Yenile"', async () => {
    const shell = await openPicker(python);
    shell.rejectNext('get_package_versions', 'Bu kanalın sürümleri kaynaktan alınamadı. Başka bir kanal seç veya bağlantını kontrol et.');
    await settle();
    expect(inPicker().getByRole('alert').textContent).toBe(
      'Bu kanalın sürümleri kaynaktan alınamadı. Başka bir kanal seç veya bağlantını kontrol et.',
    );
    expect(versionSelect().textContent).toBe('Sürüm listesi alınamadı');
    expect(versionSelect()).toBeDisabled();
    expect(inPicker().getByText('Bu kanal için WinGet sürüm bilgisi alınamadı.')).toBeInTheDocument();
    expect(reviewButton()).toBeDisabled();

    fireEvent.click(inPicker().getByRole('button', { name: /Yenile/ }));
    expect(shell.callsOf('get_package_versions')).toHaveLength(2);
    expect(inPicker().queryByRole('alert')).toBeNull();
    await answerVersions(shell, ['3.13.1']);
    expect(versionSelect().value).toBe('3.13.1');
  });

  it('drops the answer of a load that a channel change made stale', async () => {
    const shell = await openPicker(node);
    fireEvent.change(channelSelect(), { target: { value: 'OpenJS.NodeJS.20' } });
    expect(shell.callsOf('get_package_versions').map((c) => c.args)).toEqual([
      { toolId: 'node', packageId: 'OpenJS.NodeJS.LTS' },
      { toolId: 'node', packageId: 'OpenJS.NodeJS.20' },
    ]);
    const [first, second] = shell.callsOf('get_package_versions');
    second.resolve(['20.18.0', '20.17.0']);
    await settle();
    first.resolve(['22.11.0']);
    await settle();
    expect([...versionSelect().options].map((o) => o.value)).toEqual(['20.18.0', '20.17.0']);
    first.reject('stale');
    await settle();
    expect(inPicker().queryByRole('alert')).toBeNull();
  });

  it('outside the shell the load fails with the preview text and nothing can be reloaded', async () => {
    renderApp(null);
    await settle();
    act(() => model().openVersionPicker(python));
    await settle();
    expect(inPicker().getByRole('alert').textContent).toBe(previewVersionsRefusal);
    expect(inPicker().getByRole('button', { name: /Yenile/ })).toBeDisabled();
  });

  it('a new scan sends the picker back to choosing, unticks the plan and reloads', async () => {
    const shell = await openPicker(python, [copy(P, '3.12.1')]);
    await answerVersions(shell, ['3.12.4', '3.12.1']);
    fireEvent.change(versionSelect(), { target: { value: '3.12.4' } });
    fireEvent.click(reviewButton());
    fireEvent.click(inPicker().getByRole('checkbox'));
    shell.reply('scan_tools', () => [detection('python', [copy(P, '3.12.1')])]);
    act(() => model().rescanSystem());
    await settle();
    expect(shell.callsOf('get_package_versions')).toHaveLength(2);
    expect(inPicker().queryByRole('checkbox')).toBeNull();
    expect(reviewButton()).toBeDisabled();
    await answerVersions(shell, ['3.12.4', '3.12.1']);
    fireEvent.click(reviewButton());
    expect(inPicker().getByRole('checkbox')).not.toBeChecked();
  });

  it('"Kurulu sürümü aç" selects the installed copy’s channel, or its version on the same channel, and unfolds the list', async () => {
    const shell = await openPicker(node, [copy('OpenJS.NodeJS.20', '20.17.0')], { packageId: 'OpenJS.NodeJS.22' });
    await answerVersions(shell, ['22.11.0']);
    fireEvent.click(inPicker().getByRole('button', { name: /Kurulu sürümü aç/ }));
    expect(channelSelect().value).toBe('OpenJS.NodeJS.20');
    await answerVersions(shell, ['20.18.0', '20.17.0']);
    expect(versionSelect().value).toBe('20.17.0');

    fireEvent.change(versionSelect(), { target: { value: '20.18.0' } });
    fireEvent.click(inPicker().getByRole('button', { name: /Kurulu sürümü aç/ }));
    expect(versionSelect().value).toBe('20.17.0');
    expect(inPicker().getByRole('listbox', { name: 'Diğer sürümler' })).toBeInTheDocument();
    expect(shell.callsOf('get_package_versions')).toHaveLength(2);
  });
});

describe('bringing changes into view', () => {
  // jsdom lays nothing out: the scrolling area and its parts report where a real window put them.
  function placeParts(parts: [string, { top: number; bottom: number }][]) {
    return vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const span = parts.find(([selector]) => this.matches(selector))?.[1] ?? { top: 0, bottom: 0 };
      return { ...span, left: 0, right: 0, x: 0, y: span.top, width: 0, height: span.bottom - span.top, toJSON() {} } as DOMRect;
    });
  }

  it('"Kurulu sürümü aç" scrolls the chosen version and the unfolded list into view', async () => {
    const shell = await openPicker(python, [copy(P, '3.12.1')]);
    await answerVersions(shell, ['3.12.4', '3.12.2', '3.12.1']);
    fireEvent.change(versionSelect(), { target: { value: '3.12.4' } });
    const scroller = picker().querySelector('.version-picker-scroll') as HTMLElement;
    scroller.scrollTop = 0;
    const placed = placeParts([
      ['.version-picker-scroll', { top: 200, bottom: 600 }],
      ['.version-fields', { top: 420, bottom: 520 }],
      ['select[aria-label="Kurulacak sürüm"]', { top: 450, bottom: 500 }],
      ['.version-list-disclosure', { top: 640, bottom: 880 }],
      ['[role="option"]', { top: 700, bottom: 740 }],
    ]);
    fireEvent.click(inPicker().getByRole('button', { name: /Kurulu sürümü aç/ }));
    placed.mockRestore();
    expect(versionSelect().value).toBe('3.12.1');
    expect(inPicker().getByRole('listbox', { name: 'Diğer sürümler' })).toBeInTheDocument();
    // Fields to the list's end take 460 px of a 400 px view: the chosen version down to the first other
    // version (290 px) is brought up from below.
    expect(scroller.scrollTop).toBe(140);
  });
});

describe('planning a pinned version', () => {
  it.each([
    ['node found only on the search path', node, [copy(null, '20.1.0')], 'Mevcut kurulum WinGet ile eşleştirilemedi. Önce kurulu sürümünü kendi kurulum yöntemiyle kaldır veya sürüm yöneticini kullan.'],
    ['two copies on the channel', python, [copy(P, '3.12.1'), copy(P, '3.12.2', false)], 'Birden fazla kurulum var. Değiştirmek istediğin mevcut kurulumları araç ayrıntılarından tek tek yönet.'],
  ])('is blocked with %s', async (_name, tool, copies, warning) => {
    const shell = await openPicker(tool, copies, { packageId: tool === python ? P : undefined });
    await answerVersions(shell, ['9.0.0']);
    expect(picker().querySelector('.banner.warning')?.textContent).toBe(warning);
    expect(reviewButton()).toBeDisabled();
  });

  it('is not reviewed while a plan runs', async () => {
    const shell = await openPicker(python, [], {}, true);
    await answerVersions(shell, ['3.13.1']);
    expect(reviewButton()).toBeDisabled();
  });

  it('is not installed while a plan that started meanwhile runs', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1']);
    fireEvent.click(reviewButton());
    fireEvent.click(inPicker().getByRole('checkbox'));
    expect(inPicker().getByRole('button', { name: 'v3.13.1 kur' })).toBeEnabled();
    shell.reply('get_snapshot', () => runningSnapshot);
    await tick();
    expect(inPicker().getByRole('button', { name: 'v3.13.1 kur' })).toBeDisabled();
  });

  it('replaces the installed copy: removal step, confirmation, exact request, then the installations view', async () => {
    const shell = await openPicker(python, [copy(P, '3.12.1')]);
    await answerVersions(shell, ['3.12.4', '3.12.1']);
    act(() => {
      model().toggleSelection('python');
      model().toggleSelection('git');
      model().setSearchText('py');
    });
    fireEvent.change(versionSelect(), { target: { value: '3.12.4' } });
    fireEvent.click(reviewButton());

    expect(inPicker().getByRole('heading', { name: 'Sürüm kurulum planı' })).toBeInTheDocument();
    expect(picker().querySelector('.version-plan-step.remove')?.textContent).toBe(`Mevcut sürüm kaldırılacak${P} · v3.12.1`);
    expect(picker().querySelector('.version-plan-step:not(.remove)')?.textContent).toBe(`Seçilen sürüm kurulacak${P} · v3.12.4`);
    expect(picker().querySelector('.agreement')?.textContent).toBe(
      'Bu işlem planını, mevcut sürümün kaldırılmasını ve lisans koşullarını inceleyerek onaylıyorum.',
    );
    expect(inPicker().getByRole('link', { name: 'lisans koşullarını' })).toHaveAttribute('href', python.licenseUrl);
    const install = inPicker().getByRole('button', { name: 'v3.12.4 kur' });
    expect(install).toBeDisabled();

    shell.reply('start_version_installation', () => hold);
    fireEvent.click(inPicker().getByRole('checkbox'));
    fireEvent.click(install);
    fireEvent.click(install);
    await settle();
    expect(shell.callsOf('start_version_installation').map((c) => c.args)).toEqual([
      { toolId: 'python', packageId: P, version: '3.12.4', replacement: { packageId: P, version: '3.12.1' }, agreementsAccepted: true },
    ]);
    expect(inPicker().getByRole('button', { name: 'Sürüm seçimine dön' })).toBeDisabled();

    const snapshotReads = shell.callsOf('get_snapshot').length;
    shell.reply('get_snapshot', () => ({ jobs: [job('9-0', 'python', 'queued'), job('9-1', 'python', 'queued')], active: true, cancelRequested: false }));
    shell.resolveNext('start_version_installation', null);
    await settle();
    expect(shell.callsOf('get_snapshot').length).toBe(snapshotReads + 1);
    expect(document.querySelector('dialog.version-modal')).toBeNull();
    expect(model().selectedToolIds).toEqual(['git']);
    expect(model().currentView).toBe('installations');
    expect(model().searchText).toBe('py');
    expect(document.querySelectorAll('.installations-view .job-item')).toHaveLength(2);
  });

  it('a refused request stays in the review with the core text and the box still ticked', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1']);
    fireEvent.click(reviewButton());
    fireEvent.click(inPicker().getByRole('checkbox'));
    shell.reply('start_version_installation', () => {
      throw 'Kurulu sürüm değişti. Sistemi yeniden tara ve planı incele.';
    });
    fireEvent.click(inPicker().getByRole('button', { name: 'v3.13.1 kur' }));
    await settle();
    expect(inPicker().getByRole('alert').textContent).toBe('Kurulu sürüm değişti. Sistemi yeniden tara ve planı incele.');
    expect(inPicker().getByRole('checkbox')).toBeChecked();
    expect(inPicker().getByRole('button', { name: 'v3.13.1 kur' })).toBeEnabled();
    expect(model().versionPickerRequest).not.toBeNull();
  });

  it('an admitted request counts as queued even when reading the queue back fails', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1']);
    fireEvent.click(reviewButton());
    fireEvent.click(inPicker().getByRole('checkbox'));
    shell.reply('start_version_installation', () => null);
    shell.reply('get_snapshot', () => {
      throw 'Geçmiş verisi okunamadı: kilitli';
    });
    fireEvent.click(inPicker().getByRole('button', { name: 'v3.13.1 kur' }));
    await settle();
    expect(document.querySelector('dialog.version-modal')).toBeNull();
    expect(model().currentView).toBe('installations');
    expect(screen.getByRole('alert').textContent).toContain('Geçmiş verisi okunamadı: kilitli');
  });

  it('choosing the installed version itself needs no removal', async () => {
    const shell = await openPicker(python, [copy(P, '3.12.1')]);
    await answerVersions(shell, ['3.12.4', '3.12.1']);
    expect(versionSelect().value).toBe('3.12.1');
    expect(inPicker().getByText('Aynı sürümü yeniden kurmak istersen devam edebilirsin.')).toBeInTheDocument();
    fireEvent.click(reviewButton());
    expect(picker().querySelector('.version-plan-step.remove')).toBeNull();
    expect(picker().querySelector('.agreement')?.textContent).toBe('Bu işlem planını ve lisans koşullarını inceleyerek onaylıyorum.');
    fireEvent.click(inPicker().getByRole('button', { name: 'Sürüm seçimine dön' }));
    expect(versionSelect().value).toBe('3.12.1');
    expect(shell.callsOf('get_package_versions')).toHaveLength(1);
  });

  it('closing while the request is under way still hands the queued plan back', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1']);
    fireEvent.click(reviewButton());
    fireEvent.click(inPicker().getByRole('checkbox'));
    shell.reply('start_version_installation', () => hold);
    fireEvent.click(inPicker().getByRole('button', { name: 'v3.13.1 kur' }));
    await settle();
    fireEvent.click(inPicker().getByRole('button', { name: 'Pencereyi kapat' }));
    expect(document.querySelector('dialog.version-modal')).toBeNull();
    act(() => model().navigateTo('updates'));
    shell.resolveNext('start_version_installation', null);
    await settle();
    expect(model().currentView).toBe('installations');
  });

  it('Escape and "Kapat" close the picker', async () => {
    const shell = await openPicker(python);
    await answerVersions(shell, ['3.13.1']);
    fireEvent(picker(), new Event('cancel', { cancelable: true }));
    expect(model().versionPickerRequest).toBeNull();
    act(() => model().openVersionPicker(python));
    fireEvent.click(inPicker().getByRole('button', { name: 'Kapat' }));
    expect(model().versionPickerRequest).toBeNull();
  });
});
