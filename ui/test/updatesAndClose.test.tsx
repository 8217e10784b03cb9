import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings, hold, runningSnapshot, update } from './fakeShell';
import { model, renderApp } from './probe';
import { renderScene, sceneShell, settle, type Scene } from './viewHarness';

vi.mock('../src/components/AppUpdateCard', async () => ({ AppUpdateCard: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const checkedAt = Date.UTC(2026, 2, 4, 8, 15);

async function showUpdates(scene: Scene) {
  const shell = await renderScene(sceneShell(scene));
  act(() => model().navigateTo('updates'));
  return shell;
}

function overview(): HTMLElement {
  return document.querySelector('.update-overview') as HTMLElement;
}

describe('updates view summary', () => {
  it.each<[string, Scene, string, string]>([
    ['never checked', {}, 'Araçlarını güncel tut', 'WinGet kaynağından mevcut güncellemeleri denetle.'],
    ['checking', { checking: true, checkedAt }, 'Yeni sürümler denetleniyor', `Son kontrol: ${new Date(checkedAt).toLocaleString('tr-TR')}`],
    ['checked, nothing new', { checkedAt }, 'Yeni sürüm bulunamadı', `Son kontrol: ${new Date(checkedAt).toLocaleString('tr-TR')}`],
    ['checked, two updates', { checkedAt, updates: [update('git'), update('node')] }, '2 araç için yeni sürüm var', `Son kontrol: ${new Date(checkedAt).toLocaleString('tr-TR')}`],
  ])('%s', async (_name, scene, heading, detail) => {
    await showUpdates(scene);
    expect(within(overview()).getByRole('heading').textContent).toBe(heading);
    expect(within(overview()).getByText(detail)).toBeInTheDocument();
  });

  it('outside the shell says checks run in the desktop application and cannot be started', async () => {
    renderApp(null);
    await settle();
    act(() => model().navigateTo('updates'));
    expect(within(overview()).getByText('Güncellemeler masaüstü uygulamasında denetlenir.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Güncellemeleri denetle' })).toBeDisabled();
  });

  it.each([
    ['before any check', null, 'Her zaman bir adım güncel.'],
    ['after a check', checkedAt, 'Yeni bir sürüm çıktığında burada.'],
  ])('with no updates shows the empty state %s', async (_name, at, heading) => {
    await showUpdates({ checkedAt: at });
    const empty = document.querySelector('.empty-state.update-empty') as HTMLElement;
    expect(within(empty).getByRole('heading').textContent).toBe(heading);
    expect(within(empty).getByText('Yeni sürüm kontrolünü Ayarlar’dan açabilirsin. Güncellemeler sen başlatınca yüklenir.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Tümünü güncelle' })).toBeNull();
  });

  it.each([
    ['on, every 12 hours', { ...defaultSettings, intervalHours: 12 }, 'Pencere kapalıyken de 12 saatte bir otomatik kontrol edilir.'],
    // Closing the window ends the program then, so nothing checks while it is closed.
    ['on without running in the background', { ...defaultSettings, keepRunning: false, intervalHours: 3 }, 'Vantora açıkken 3 saatte bir otomatik kontrol edilir.'],
    ['off', { ...defaultSettings, autoCheck: false }, 'Otomatik kontrol kapalı. İstediğin zaman elle denetleyebilirsin.'],
  ])('automatic checks %s', async (_name, settings, note) => {
    const shell = sceneShell({});
    shell.reply('get_background_settings', () => settings);
    await renderScene(shell);
    act(() => model().navigateTo('updates'));
    expect(screen.getByText(note)).toHaveClass('update-schedule-note');
  });
});

describe('update cards', () => {
  it('lists each update in order and plans one or all of them', async () => {
    await showUpdates({ checkedAt, updates: [update('node', '24.1.0'), update('git', '2.50.1')] });
    const cards = [...document.querySelectorAll('.update-card')] as HTMLElement[];
    expect(cards.map((c) => c.querySelector('strong')?.textContent)).toEqual(['Node.js', 'Git']);
    expect(cards[1].querySelector('.version-change')?.textContent).toBe('v1.0.0v2.50.1');
    expect(cards[1].querySelector('.available-version')?.textContent).toBe('v2.50.1');

    fireEvent.click(within(cards[1]).getByRole('button', { name: 'Güncelle' }));
    expect(model().reviewPlan).toEqual({ ids: ['git'], action: 'upgrade', targetVersions: { git: '2.50.1' }, packageIds: { git: 'Pkg.git' } });
    act(() => model().setReviewPlan(null));

    fireEvent.click(within(overview()).getByRole('button', { name: 'Tümünü güncelle' }));
    expect(model().reviewPlan?.ids).toEqual(['node', 'git']);
    expect(model().reviewPlan?.targetVersions).toEqual({ node: '24.1.0', git: '2.50.1' });
  });

  it('while a plan runs nothing can be updated or checked', async () => {
    await showUpdates({ checkedAt, updates: [update('git')], snapshot: runningSnapshot });
    expect(within(overview()).getByRole('button', { name: 'Tümünü güncelle' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Güncelle' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Güncellemeleri denetle' })).toBeDisabled();
  });
});

describe('manual update check', () => {
  it('runs one check, turns the button into "Denetleniyor..." and toasts the result', async () => {
    const shell = await showUpdates({});
    shell.reply('check_updates', () => hold);
    const button = screen.getByRole('button', { name: 'Güncellemeleri denetle' });
    fireEvent.click(button);
    await settle();
    const busy = screen.getByRole('button', { name: 'Denetleniyor...' });
    expect(busy).toBeDisabled();
    expect(busy.querySelector('.spin')).not.toBeNull();
    shell.resolveNext('check_updates', [update('git'), update('node'), update('docker')]);
    await settle();
    expect(shell.callsOf('check_updates')).toHaveLength(1);
    expect(screen.getByText('3 araç için yeni sürüm bulundu.')).toBeInTheDocument();
    expect(document.querySelectorAll('.update-card')).toHaveLength(3);
  });

  it('cannot start offline', async () => {
    await showUpdates({});
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByRole('button', { name: 'Güncellemeleri denetle' })).toBeDisabled();
  });
});

describe('close request', () => {
  async function requestClose() {
    const shell = await renderScene(sceneShell({ snapshot: runningSnapshot }));
    act(() => shell.emit('close-requested'));
    return shell;
  }

  function closeDialog(): HTMLElement | null {
    return document.querySelector('dialog.close-modal');
  }

  it('opens on each request and explains what quitting does', async () => {
    await requestClose();
    const dialog = screen.getByRole('dialog', { name: 'İşlem devam ediyor' });
    expect(within(dialog).getByText(/^Aktif yükleyici tamamlanana kadar Vantora açık kalmalı\./).textContent).toBe(
      'Aktif yükleyici tamamlanana kadar Vantora açık kalmalı. Çıkmayı seçersen bekleyen işlemler iptal edilir; mevcut işlem tamamlanınca uygulama kapanır.',
    );
  });

  it('"İşleme dön" closes it and shows the installations', async () => {
    await requestClose();
    fireEvent.click(screen.getByRole('button', { name: 'İşleme dön' }));
    expect(closeDialog()).toBeNull();
    expect(model().currentView).toBe('installations');
  });

  it('Escape closes it without quitting', async () => {
    const shell = await requestClose();
    fireEvent(closeDialog() as HTMLElement, new Event('cancel', { cancelable: true }));
    expect(closeDialog()).toBeNull();
    expect(shell.callsOf('exit_after_current')).toHaveLength(0);
  });

  it('quits after the current job and closes only once the core agreed', async () => {
    const shell = await requestClose();
    shell.reply('exit_after_current', () => hold);
    fireEvent.click(screen.getByRole('button', { name: 'Kalanları iptal edip çık' }));
    await settle();
    expect(shell.callsOf('exit_after_current').map((c) => c.args)).toEqual([{}]);
    expect(closeDialog()).not.toBeNull();
    shell.resolveNext('exit_after_current', null);
    await settle();
    expect(closeDialog()).toBeNull();
  });

  it('a refused quit stays open with the core text', async () => {
    const shell = await requestClose();
    shell.reply('exit_after_current', () => {
      throw 'Geçmiş kaydedilemedi: disk dolu';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Kalanları iptal edip çık' }));
    await settle();
    expect(closeDialog()).not.toBeNull();
    expect(within(closeDialog() as HTMLElement).getByRole('alert').textContent).toBe('Geçmiş kaydedilemedi: disk dolu');
    expect(model().errorMessage).toBe('Geçmiş kaydedilemedi: disk dolu');
  });
});
