import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BackgroundSettingsCard } from '../src/views/BackgroundSettingsCard';
import {
  answeringShell,
  defaultSettings,
  FakeShell,
  hold,
  quietStatus,
  runningSnapshot,
  supportedSystem,
} from './fakeShell';
import { model, renderApp, settle } from './probe';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

const invalidInterval = 'Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.';
const unsupportedSystem = { ...supportedSystem, wingetVersion: null, supported: false };

async function settingsPage(shell: FakeShell | null) {
  renderApp(shell);
  await settle();
  act(() => model().navigateTo('settings'));
}

function controls() {
  return {
    autoCheck: screen.getByRole('checkbox', { name: 'Yeni sürümleri otomatik denetle' }),
    keepRunning: screen.getByRole('checkbox', { name: 'Pencere kapandığında arka planda çalış' }),
    notifications: screen.getByRole('checkbox', { name: 'Masaüstü bildirimleri' }),
    interval: screen.getByRole('combobox', { name: 'Güncelleme kontrol sıklığı' }) as HTMLSelectElement,
    test: screen.getByRole('button', { name: 'Test bildirimi' }),
  };
}

function enabledOf(c: ReturnType<typeof controls>) {
  return {
    keepRunning: !c.keepRunning.hasAttribute('disabled'),
    notifications: !c.notifications.hasAttribute('disabled'),
    interval: !c.interval.disabled,
    test: !c.test.hasAttribute('disabled'),
  };
}

describe('background settings card', () => {
  // inShell, busy, supported, notifications → which controls are usable
  it.each([
    [true, false, true, true, { keepRunning: true, notifications: true, interval: true, test: true }],
    [true, false, true, false, { keepRunning: true, notifications: true, interval: true, test: false }],
    [true, false, false, true, { keepRunning: true, notifications: true, interval: false, test: true }],
    [true, true, true, true, { keepRunning: false, notifications: false, interval: false, test: true }],
    [false, false, true, true, { keepRunning: false, notifications: false, interval: false, test: false }],
  ])('in shell %s, busy %s, supported %s, notifications %s', (inShell, busy, supported, notifications, expected) => {
    render(
      <BackgroundSettingsCard
        settings={{ ...defaultSettings, notifications }}
        busy={busy}
        updatesSupported={supported}
        notificationError=""
        inShell={inShell}
        onChange={() => {}}
        onNotice={() => {}}
        sendTestNotification={() => Promise.resolve(null)}
      />,
    );
    const c = {
      keepRunning: screen.getByRole('checkbox', { name: 'Pencere kapandığında arka planda çalış' }),
      notifications: screen.getByRole('checkbox', { name: 'Masaüstü bildirimleri' }),
      interval: screen.getByRole('combobox', { name: 'Güncelleme kontrol sıklığı' }) as HTMLSelectElement,
      test: screen.getByRole('button', { name: 'Test bildirimi' }),
    };
    expect(enabledOf(c as ReturnType<typeof controls>)).toEqual(expected);
    const texts = supported
      ? ['WinGet ile bulunan yeni sürümleri bildirir. Test bildirimi Windows ve macOS’ta çalışır.', 'Kontrol, pencere gizliyken de masaüstü servisi tarafından yapılır.']
      : ['Otomatik güncelleme taraması şu anda Windows ve WinGet ile sınırlıdır. Test bildirimi Windows ve macOS’ta çalışır.', 'WinGet güncelleme taraması bu sistemde kullanılamıyor.'];
    for (const text of texts) expect(screen.getByText(text)).toBeInTheDocument();
    const closing = screen.queryByText('Arka plan servisi ve masaüstü bildirimleri uygulama içinde çalışır.');
    expect(closing !== null).toBe(!inShell);
  });

  it('offers exactly the five intervals', () => {
    render(
      <BackgroundSettingsCard
        settings={defaultSettings}
        busy={false}
        updatesSupported
        notificationError=""
        inShell
        onChange={() => {}}
        onNotice={() => {}}
        sendTestNotification={() => Promise.resolve(null)}
      />,
    );
    const options = within(screen.getByRole('combobox', { name: 'Güncelleme kontrol sıklığı' })).getAllByRole('option');
    expect(options.map((o) => [o.getAttribute('value'), o.textContent])).toEqual([
      ['1', '1 saatte bir'],
      ['3', '3 saatte bir'],
      ['6', '6 saatte bir'],
      ['12', '12 saatte bir'],
      ['24', '24 saatte bir'],
    ]);
  });
});

describe('saving settings from the page', () => {
  it('one change sends one call with all four fields, locks the controls and shows the confirmed reply', async () => {
    const shell = answeringShell();
    await settingsPage(shell);
    fireEvent.change(controls().interval, { target: { value: '12' } });
    expect(shell.callsOf('set_background_settings').map((c) => c.args)).toEqual([
      { settings: { keepRunning: true, autoCheck: true, notifications: true, intervalHours: 12 } },
    ]);
    await settle();
    const pending = enabledOf(controls());
    expect(pending).toMatchObject({ keepRunning: false, notifications: false, interval: false });
    expect(controls().autoCheck).toBeDisabled();
    // The core's reply wins over what was asked.
    shell.resolveNext('set_background_settings', { ...defaultSettings, intervalHours: 12, autoCheck: false });
    await settle();
    expect(controls().interval.value).toBe('12');
    expect(controls().autoCheck).not.toBeChecked();
    expect(enabledOf(controls())).toMatchObject({ keepRunning: true, notifications: true, interval: true });
  });

  it.each([
    ['the interval', () => fireEvent.change(controls().interval, { target: { value: '3' } }), () => controls().interval.value, '6'],
    ['notifications', () => fireEvent.click(controls().notifications), () => (controls().notifications as HTMLInputElement).checked, true],
    ['auto-check', () => fireEvent.click(controls().autoCheck), () => (controls().autoCheck as HTMLInputElement).checked, true],
  ])('a refused change of %s shows the core text and the old value again', async (_, change, read, old) => {
    const shell = answeringShell().reply('set_background_settings', () => {
      throw invalidInterval;
    });
    await settingsPage(shell);
    change();
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent(invalidInterval);
    expect(read()).toBe(old);
  });

  it('the auto-check switch sends autoCheck and is disabled on an unsupported system, unlike the tray and toast switches', async () => {
    const shell = answeringShell().reply('set_background_settings', (args) => (args as { settings: unknown }).settings);
    await settingsPage(shell);
    fireEvent.click(controls().autoCheck);
    expect(shell.callsOf('set_background_settings')[0].args).toEqual({ settings: { ...defaultSettings, autoCheck: false } });
    await settle();
    expect(model().autoCheckEnabled).toBe(false);

    const other = answeringShell().reply('system_info', () => unsupportedSystem);
    document.body.innerHTML = '';
    await settingsPage(other);
    const c = controls();
    expect(c.autoCheck).toBeDisabled();
    expect(c.interval).toBeDisabled();
    expect(c.keepRunning).toBeEnabled();
    expect(c.notifications).toBeEnabled();
  });
});

describe('test notification', () => {
  it('says that the toast was sent', async () => {
    const shell = answeringShell().reply('test_notification', () => hold);
    await settingsPage(shell);
    fireEvent.click(controls().test);
    expect(controls().test).toBeDisabled();
    shell.resolveNext('test_notification', null);
    await settle();
    expect(shell.callsOf('test_notification').map((c) => c.args)).toEqual([{}]);
    expect(screen.getByRole('status')).toHaveTextContent('Test bildirimi işletim sistemine gönderildi.');
    expect(controls().test).toBeEnabled();
  });

  // A failure belongs to the card that made the attempt: it is not left in the page banner for other views,
  // and the next attempt replaces it.
  it('shows a failure in its card until the next attempt, never in the page banner', async () => {
    const failure = 'Windows API error: Masaüstü bildirimi gösterilemedi. Sistem yanıtı: GDBus.Error:ServiceUnknown';
    const shell = answeringShell().reply('test_notification', () => hold);
    await settingsPage(shell);
    const region = screen.getByRole('region', { name: 'Arka plan & bildirimler' });
    fireEvent.click(controls().test);
    shell.rejectNext('test_notification', failure);
    await settle();
    expect(within(region).getByRole('alert')).toHaveTextContent(`Test bildirimi gönderilemedi: ${failure}`);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    act(() => model().navigateTo('updates'));
    expect(screen.queryByRole('alert')).toBeNull();

    act(() => model().navigateTo('settings'));
    fireEvent.click(controls().test);
    shell.resolveNext('test_notification', null);
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('Test bildirimi işletim sistemine gönderildi.');
  });

  it('a notification error of the background check shows under the card', async () => {
    const shell = answeringShell().reply('get_update_status', () => ({ ...quietStatus, notificationError: 'IO error: kapalı' }));
    await settingsPage(shell);
    const region = screen.getByRole('region', { name: 'Arka plan & bildirimler' });
    expect(within(region).getByRole('status')).toHaveTextContent('Bildirim gönderilemedi: IO error: kapalı');
  });
});

describe('appearance and local data', () => {
  it('a theme button applies the theme, marks itself and sends no command', async () => {
    const shell = answeringShell();
    await settingsPage(shell);
    const sent = shell.calls.length;
    fireEvent.click(screen.getByRole('button', { name: 'Koyu' }));
    expect(screen.getByRole('button', { name: 'Koyu' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Açık' })).toHaveAttribute('aria-pressed', 'false');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(shell.calls.slice(sent).filter((c) => !['get_snapshot', 'get_update_status'].includes(c.cmd))).toEqual([]);
  });

  it.each([
    ['before the system is known', null, 'Sistem kontrol ediliyor · —', 'Paket sağlayıcısı kontrol ediliyor.'],
    ['with WinGet', supportedSystem, 'Windows 11 Pro 24H2 · x64', 'WinGet v1.9.25200'],
    ['without WinGet', { ...supportedSystem, wingetVersion: null }, 'Windows 11 Pro 24H2 · x64', 'WinGet bulunamadı veya bu Windows sürümü desteklenmiyor.'],
    ['on an unsupported Windows', unsupportedSystem, 'Windows 11 Pro 24H2 · x64', 'WinGet bulunamadı veya bu Windows sürümü desteklenmiyor.'],
  ])('names the system and its package provider %s', async (_name, system, systemText, providerLine) => {
    const shell = answeringShell().reply('system_info', () => hold);
    await settingsPage(shell);
    if (system) shell.resolveNext('system_info', system);
    await settle();
    const region = screen.getByRole('region', { name: 'Sistem & yerel veriler' });
    expect(within(region).getByText(systemText)).toBeInTheDocument();
    expect(within(region).getByText(providerLine)).toBeInTheDocument();
  });

  const job = { id: '1', toolId: 'git', status: 'succeeded', message: '', logs: [], createdAt: 1, exitCode: 0, rebootRequired: false, action: 'install', targetVersion: null, packageId: 'Git.Git' };
  it.each([
    ['outside the shell', null, false],
    ['with no jobs', { jobs: [], active: false, cancelRequested: false }, false],
    ['while a plan runs', { ...runningSnapshot, jobs: [job] }, false],
    ['with finished jobs', { jobs: [job], active: false, cancelRequested: false }, true],
  ])('"Temizle" %s', async (_, snapshot, enabled) => {
    const shell = snapshot ? answeringShell().reply('get_snapshot', () => snapshot) : null;
    await settingsPage(shell);
    const clear = screen.getByRole('button', { name: 'Temizle' });
    expect(!clear.hasAttribute('disabled')).toBe(enabled);
    if (!enabled || !shell) return;
    shell.reply('clear_history', () => null);
    fireEvent.click(clear);
    await settle();
    expect(shell.callsOf('clear_history').map((c) => c.args)).toEqual([{}]);
  });
});
