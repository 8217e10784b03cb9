import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { JobAction, SystemInfo } from '../src/lib/types';
import { hold, runningSnapshot, supportedSystem, update } from './fakeShell';
import { model, renderApp } from './probe';
import { installed } from './viewHelpers';
import { renderScene, sceneShell, settle } from './viewHarness';

vi.mock('../src/components/AppUpdateCard', async () => ({ AppUpdateCard: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function reviewDialog(): HTMLElement {
  const dialog = document.querySelector('dialog.plan-modal');
  if (!dialog) throw new Error('plan review not open');
  return dialog as HTMLElement;
}

function startButton(): HTMLElement {
  return within(reviewDialog()).getByRole('button', { name: /Başlat|Aracı Kaldır/ });
}

describe('plan review texts', () => {
  it.each<[string, string[], JobAction, Record<string, string>, string[]]>([
    ['install of two tools', ['git', 'node'], 'install', {}, [
      'Kurulum planını incele',
      '2 araç için kurulum işlemi başlatılacak.',
      'Yönetici izni veya yeniden başlatma gerekebilir. Boyut ve süre pakete bağlıdır. Güncellemeler için denetlenen hedef sürüm kullanılır.',
      'Araçların lisanslarını ve WinGet kaynak koşullarını inceleyerek kabul ediyorum.',
      'Kurulumu Başlat',
    ]],
    ['uninstall', ['python'], 'uninstall', { python: 'Python.Python.3.12' }, [
      'Kaldırma planını incele',
      '1 araç için kaldırma işlemi başlatılacak.',
      'Seçilen araç bilgisayarından kaldırılacak. Projelerin ve araç tarafından oluşturulmuş veriler yükleyiciye bağlı olarak korunabilir veya silinebilir.',
      'Seçilen aracı bilgisayarımdan kaldırmak istiyorum.',
      'Aracı Kaldır',
    ]],
    ['upgrade with MongoDB Compass among others', ['git', 'mongo-compass'], 'upgrade', {}, [
      'Güncelleme planını incele',
      '2 araç için güncelleme işlemi başlatılacak.',
      'MongoDB Compass kullanıcıya özel kuruluysa güncelleme eski kopyayı kaldırıp onaylanan sürümü makine geneline kurar. Yönetici izni gerekebilir.',
      'Araç lisanslarını kabul ediyorum; gerekiyorsa mevcut MongoDB Compass kullanıcı kurulumunun kaldırılıp yeni sürümün makine geneline kurulmasını onaylıyorum.',
      'Güncellemeyi Başlat',
    ]],
  ])('%s', async (_name, ids, action, packageIds, [title, intro, note, agreement, start]) => {
    await renderScene(sceneShell({ updates: [update('git', '2.50.1'), update('mongo-compass', '1.46.0')] }));
    act(() => model().openPlan(ids, action, packageIds));
    const dialog = screen.getByRole('dialog', { name: title });
    expect(within(dialog).getByText(intro)).toHaveClass('modal-intro');
    expect(dialog.querySelector('.plan-note')?.textContent).toBe(note);
    expect(dialog.querySelector('.agreement')?.textContent).toBe(agreement);
    expect(within(dialog).getByRole('button', { name: start })).toBeDisabled();
    expect([...dialog.querySelectorAll('.review-item strong:first-child')].map((e) => e.textContent)).toHaveLength(ids.length);
  });

  it('lists each tool with its name, the version change of an upgrade and its licence link', async () => {
    await renderScene(sceneShell({ updates: [update('node', '24.1.0')] }));
    act(() => model().openPlan(['node'], 'upgrade'));
    const item = reviewDialog().querySelector('.review-item') as HTMLElement;
    expect(within(item).getByText('Node.js')).toBeInTheDocument();
    expect(item.querySelector('.version-change')?.textContent).toBe('v1.0.0v24.1.0');
    const licence = within(item).getByRole('link', { name: 'Node.js lisans koşulları' });
    expect(licence).toHaveAttribute('target', '_blank');
    expect(licence.getAttribute('href')).toMatch(/^https:\/\//);
  });

  // The review names the package each step will run through, which is not always the catalogue's default.
  it.each<[string, string[], JobAction, Record<string, string>, string[]]>([
    ['an upgrade, through its update record', ['python', 'dotnet'], 'upgrade', {}, ['Python.Python.3.12', 'Microsoft.DotNet.SDK.8']],
    ['an install on the default channel', ['git', 'node'], 'install', {}, ['Git.Git', 'OpenJS.NodeJS.LTS']],
    ['an install on a chosen channel', ['node'], 'install', { node: 'OpenJS.NodeJS.22' }, ['OpenJS.NodeJS.22']],
    ['an uninstall of a chosen copy', ['python'], 'uninstall', { python: 'Python.Python.3.13' }, ['Python.Python.3.13']],
    ['an uninstall of the installed copy', ['python'], 'uninstall', {}, ['Python.Python.3.12']],
    ['an uninstall of a copy WinGet does not know', ['node'], 'uninstall', {}, []],
  ])('names the package of %s', async (_name, ids, action, packageIds, packages) => {
    await renderScene(
      sceneShell({
        updates: [
          { toolId: 'python', currentVersion: '3.12.4', availableVersion: '3.12.8', packageId: 'Python.Python.3.12' },
          { toolId: 'dotnet', currentVersion: '8.0.403', availableVersion: '8.0.404', packageId: 'Microsoft.DotNet.SDK.8' },
        ],
        detections: [
          installed('python', '3.12.4', { packageId: 'Python.Python.3.12' }),
          installed('node', '18.20.4', { packageId: null }),
        ],
      }),
    );
    act(() => model().openPlan(ids, action, packageIds));
    expect([...reviewDialog().querySelectorAll('.review-item code')].map((e) => e.textContent)).toEqual(packages);
  });

  it('shows no version line outside upgrades', async () => {
    await renderScene(sceneShell({ updates: [update('git', '2.50.1')] }));
    act(() => model().openPlan(['git'], 'install'));
    expect(reviewDialog().querySelector('.version-change')).toBeNull();
  });
});

describe('start button', () => {
  const unsupported: SystemInfo = { ...supportedSystem, supported: false };
  const noWinget: SystemInfo = { ...supportedSystem, wingetVersion: null };

  it.each<[string, { action?: JobAction; agree?: boolean; system?: SystemInfo | null; offline?: boolean; active?: boolean }, boolean]>([
    ['everything in place', {}, true],
    ['agreement not ticked', { agree: false }, false],
    ['system not known yet', { system: null }, false],
    ['system not supported', { system: unsupported }, false],
    ['no WinGet version', { system: noWinget }, false],
    ['offline install', { offline: true }, false],
    ['offline upgrade', { offline: true, action: 'upgrade' }, false],
    ['offline uninstall', { offline: true, action: 'uninstall' }, true],
    ['a plan already running', { active: true }, false],
  ])('%s', async (_name, c, enabled) => {
    const shell = sceneShell({ updates: [update('git')], snapshot: c.active ? runningSnapshot : undefined });
    if (c.system !== undefined) shell.reply('system_info', () => (c.system === null ? hold : c.system));
    await renderScene(shell);
    if (c.offline) {
      vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
      act(() => {
        window.dispatchEvent(new Event('offline'));
      });
    }
    act(() => model().openPlan(['git'], c.action ?? 'install', c.action === 'uninstall' ? { git: 'Git.Git' } : {}));
    if (c.agree !== false) fireEvent.click(within(reviewDialog()).getByRole('checkbox'));
    expect(model().agreementAccepted).toBe(c.agree !== false);
    if (enabled) expect(startButton()).toBeEnabled();
    else expect(startButton()).toBeDisabled();
  });

  it('in the preview warns and never starts', async () => {
    renderApp(null);
    await settle();
    act(() => model().openPlan(['git']));
    fireEvent.click(within(reviewDialog()).getByRole('checkbox'));
    const warning = reviewDialog().querySelector('.banner.warning') as HTMLElement;
    expect(warning.textContent?.startsWith('Bu bir arayüz önizlemesi. Gerçek işlemler için ')).toBe(true);
    expect(warning.querySelector('code')).not.toBeNull();
    expect(startButton()).toBeDisabled();
  });
});

describe('starting a plan from the review', () => {
  it('sends the upgrade opened from an update card, locks the review meanwhile and then shows the installations', async () => {
    const shell = await renderScene(sceneShell({ updates: [update('git', '2.50.1')] }));
    shell.reply('start_operation', () => hold);
    act(() => {
      model().toggleSelection('docker');
      model().setSearchText('g');
      model().setStatusFilter('installed');
      model().setCurrentView('updates');
    });
    fireEvent.click(within(document.querySelector('.update-card') as HTMLElement).getByRole('button', { name: 'Güncelle' }));
    fireEvent.click(within(reviewDialog()).getByText(/Araçların lisanslarını ve/));
    fireEvent.click(startButton());
    expect(shell.callsOf('start_operation').map((c) => c.args)).toEqual([
      { toolIds: ['git'], action: 'upgrade', agreementsAccepted: true, expectedVersions: { git: '2.50.1' }, packageIds: { git: 'Pkg.git' } },
    ]);

    // While the core answers: both buttons are locked and a close request is ignored.
    await settle();
    expect(startButton()).toBeDisabled();
    expect(startButton().querySelector('.spin')).not.toBeNull();
    expect(within(reviewDialog()).getByRole('button', { name: 'Vazgeç' })).toBeDisabled();
    fireEvent(reviewDialog(), new Event('cancel', { cancelable: true }));
    fireEvent.click(within(reviewDialog()).getByRole('button', { name: 'Pencereyi kapat' }));
    expect(model().reviewPlan).not.toBeNull();

    shell.resolveNext('start_operation', null);
    await settle();
    expect(document.querySelector('dialog.plan-modal')).toBeNull();
    expect(model().currentView).toBe('installations');
    expect(model().selectedToolIds).toEqual([]);
    expect(model().searchText).toBe('g');
    expect(model().statusFilter).toBe('installed');
  });

  it('after a start from the keyboard the focus lands on the installations heading', async () => {
    const shell = await renderScene(sceneShell());
    shell.reply('start_operation', () => null);
    act(() => model().toggleSelection('docker'));
    const opener = screen.getByRole('button', { name: /Kurulumu Başlat/ });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(within(reviewDialog()).getByRole('checkbox'));
    startButton().focus();
    fireEvent.click(startButton());
    await settle();
    expect(document.querySelector('dialog.plan-modal')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 1, name: 'Kurulumlar & İşlemler' }));
  });

  it('a refusal stays in the review with the core text; "Vazgeç" then closes it', async () => {
    const shell = await renderScene(sceneShell());
    shell.reply('start_operation', () => {
      throw 'Hedef sürüm değişti. Güncelleme planını yeniden incele.';
    });
    act(() => model().openPlan(['git', 'node'], 'install'));
    fireEvent.click(within(reviewDialog()).getByRole('checkbox'));
    fireEvent.click(startButton());
    await settle();
    expect(within(reviewDialog()).getByRole('alert').textContent).toBe('Hedef sürüm değişti. Güncelleme planını yeniden incele.');
    expect(startButton()).toBeEnabled();
    fireEvent.click(within(reviewDialog()).getByRole('button', { name: 'Vazgeç' }));
    expect(model().reviewPlan).toBeNull();
  });

  it('Escape closes the review while nothing is being started, and a new plan starts unticked', async () => {
    await renderScene(sceneShell());
    act(() => model().openPlan(['git']));
    fireEvent.click(within(reviewDialog()).getByRole('checkbox'));
    fireEvent(reviewDialog(), new Event('cancel', { cancelable: true }));
    expect(model().reviewPlan).toBeNull();
    act(() => model().openPlan(['node']));
    expect(within(reviewDialog()).getByRole('checkbox')).not.toBeChecked();
  });
});
