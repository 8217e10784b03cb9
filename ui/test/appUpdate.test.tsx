import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  firstUpdateCheckMs,
  operationRunningRefusal,
  updateCheckIntervalMs,
} from '../src/update/useAppUpdate';
import { answeringShell, FakeShell, idleSnapshot, runningSnapshot } from './fakeShell';
import { model, renderApp, settle } from './probe';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// The settings view of a page whose shell answers everything at once except the updater's calls.
async function settingsPage(shell: FakeShell = answeringShell()) {
  renderApp(shell);
  await settle();
  act(() => model().navigateTo('settings'));
  return shell;
}

function versionCard() {
  return screen.getByRole('region', { name: 'Vantora sürümü' });
}

function floatingCard() {
  return document.querySelector('.app-update-card') as HTMLElement | null;
}

// Answers the pending check with a newer release and hands back the download's progress channel.
async function offerUpdate(shell: FakeShell, version = '1.2.0', rid = 4) {
  shell.resolveNext('plugin:updater|check', { rid, version, currentVersion: '0.1.0' });
  await settle();
  const download = shell.pending('plugin:updater|download')[0];
  expect(download.args).toEqual({ rid, onEvent: { __channel: expect.any(String) } });
  const channel = (download.args!.onEvent as { __channel: string }).__channel;
  return {
    send: async (message: unknown) => {
      act(() => shell.emit(channel, message));
      await settle();
    },
  };
}

async function readyUpdate(shell: FakeShell) {
  fireEvent.click(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' }));
  const progress = await offerUpdate(shell);
  await progress.send({ event: 'Started', data: { contentLength: 10 } });
  shell.resolveNext('plugin:updater|download', 9);
  await settle();
  expect(model().appUpdate.phase).toBe('ready');
}

describe('the application version', () => {
  it.each([
    ['the shell answers', 'v0.4.2', (s: FakeShell) => s.resolveNext('plugin:app|version', '0.4.2')],
    ['the query fails', 'v0.1.0', (s: FakeShell) => s.rejectNext('plugin:app|version', 'kapalı')],
  ])('when %s the footer and the card show %s', async (_, shown, answer) => {
    const shell = await settingsPage();
    answer(shell);
    await settle();
    expect(screen.getByRole('button', { name: `Vantora ${shown}` })).toBeInTheDocument();
    expect(within(versionCard()).getByText(shown)).toBeInTheDocument();
  });

  it('outside the shell nothing is asked, no check runs and the check button is disabled', async () => {
    renderApp(null);
    await settle();
    act(() => model().navigateTo('settings'));
    await advance(updateCheckIntervalMs);
    expect(model().appUpdate.phase).toBe('idle');
    expect(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' })).toBeDisabled();
  });
});

describe('checks for a newer release', () => {
  it('checks silently 8 s after start and then every 6 hours from the start', async () => {
    const shell = await settingsPage();
    await advance(firstUpdateCheckMs - 1);
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(0);
    await advance(1);
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(within(versionCard()).getByText('Yeni sürüm denetleniyor...')).toBeInTheDocument();
    expect(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' })).toBeDisabled();
    shell.resolveNext('plugin:updater|check', null);
    await settle();
    await advance(updateCheckIntervalMs - firstUpdateCheckMs - 1);
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(1);
    await advance(1);
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(2);
  });

  it.each([
    ['a silent check', 'timer', null, 'current', 'Vantora güncel.'],
    ['a manual check', 'manual', null, 'current', 'Vantora güncel.'],
    ['a failing silent check', 'timer', 'Güncelleme sunucusuna ulaşılamadı: 404', 'idle', 'Yeni Vantora sürümleri açılışta ve 6 saatte bir otomatik denetlenir.'],
    ['a failing manual check', 'manual', 'Güncelleme sunucusuna ulaşılamadı: 404', 'error', 'Güncelleme denetlenemedi: Güncelleme sunucusuna ulaşılamadı: 404'],
  ])('%s ends in its phase and text', async (_, trigger, failure, phase, text) => {
    const shell = await settingsPage();
    if (trigger === 'timer') await advance(firstUpdateCheckMs);
    else fireEvent.click(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' }));
    if (failure) shell.rejectNext('plugin:updater|check', failure);
    else shell.resolveNext('plugin:updater|check', null);
    await settle();
    expect(model().appUpdate.phase).toBe(phase);
    expect(model().appUpdate.message).toBe(phase === 'error' ? failure : '');
    expect(within(versionCard()).getByText(text)).toBeInTheDocument();
    expect(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' })).toBeEnabled();
    expect(shell.callsOf('plugin:updater|download')).toHaveLength(0);
  });

  it('a manual check while one runs sends nothing more', async () => {
    const shell = await settingsPage();
    await advance(firstUpdateCheckMs);
    act(() => model().appUpdate.checkNow());
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(1);
  });
});

describe('downloading', () => {
  it.each([
    ['a known total', 200, [[50, 25], [150, 100], [100, 100]]],
    ['no total', undefined, [[50, 0], [150, 0]]],
  ] as const)('with %s shows the whole per cent, capped at 100', async (_, contentLength, steps) => {
    const shell = await settingsPage();
    fireEvent.click(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' }));
    const progress = await offerUpdate(shell);
    expect(within(versionCard()).getByText('v1.2.0 indiriliyor · %0')).toBeInTheDocument();
    await progress.send({ event: 'Started', data: contentLength === undefined ? {} : { contentLength } });
    for (const [chunkLength, shown] of steps) {
      await progress.send({ event: 'Progress', data: { chunkLength } });
      expect(within(versionCard()).getByText(`v1.2.0 indiriliyor · %${shown}`)).toBeInTheDocument();
    }
    expect(floatingCard()).toBeNull();
    shell.resolveNext('plugin:updater|download', 9);
    await settle();
    expect(model().appUpdate.progress).toBeNull();
    expect(within(versionCard()).getByText('v1.2.0 indirildi. Yeniden başlatınca kurulur.')).toBeInTheDocument();
    expect(floatingCard()).toHaveTextContent('Vantora v1.2.0 hazır');
  });

  it.each([
    ['silent', 'idle', ''],
    ['manual', 'error', 'İmza doğrulanamadı.'],
  ])('a %s check whose download fails holds nothing and checks again next time', async (trigger, phase, message) => {
    const shell = await settingsPage();
    if (trigger === 'silent') await advance(firstUpdateCheckMs);
    else act(() => model().appUpdate.checkNow());
    await offerUpdate(shell);
    shell.rejectNext('plugin:updater|download', 'İmza doğrulanamadı.');
    await settle();
    expect(model().appUpdate).toMatchObject({ phase, message, progress: null });
    act(() => model().appUpdate.checkNow());
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(2);
  });

  it('while an update is held no further check is sent, not even the 6-hour one', async () => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    await advance(updateCheckIntervalMs);
    act(() => model().appUpdate.checkNow());
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(model().appUpdate.phase).toBe('ready');
  });
});

describe('install and restart', () => {
  it('installs the downloaded bytes, then restarts, each only after the queue was read as idle', async () => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    const before = shell.calls.length;
    fireEvent.click(within(versionCard()).getByRole('button', { name: 'Yeniden başlat' }));
    await settle();
    expect(model().appUpdate.phase).toBe('installing');
    expect(within(versionCard()).getByText('Güncelleme kuruluyor...')).toBeInTheDocument();
    const floatingButton = within(floatingCard()!).getByRole('button', { name: 'Yeniden başlat' });
    expect(floatingButton).toBeDisabled();
    expect(shell.pending('plugin:updater|install').map((c) => c.args)).toEqual([{ updateRid: 4, bytesRid: 9 }]);
    shell.resolveNext('plugin:updater|install', null);
    await settle();
    expect(shell.callsOf('plugin:process|restart')).toHaveLength(1);
    const order = shell.calls.slice(before).map((c) => c.cmd).filter((c) => c !== 'get_update_status');
    expect(order).toEqual(['get_snapshot', 'plugin:updater|install', 'get_snapshot', 'plugin:process|restart']);
  });

  it.each([
    ['the install', 'plugin:updater|install', 'Güncelleme dosyası yazılamadı: izin yok'],
    ['the restart', 'plugin:process|restart', 'Yeniden başlatılamadı'],
  ])('a failing %s shows its text and the next check downloads again', async (_, failing, text) => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    act(() => model().appUpdate.install());
    await settle();
    if (failing === 'plugin:process|restart') {
      shell.resolveNext('plugin:updater|install', null);
      await settle();
    }
    shell.rejectNext(failing, text);
    await settle();
    expect(within(versionCard()).getByText(`Güncelleme denetlenemedi: ${text}`)).toBeInTheDocument();
    expect(floatingCard()).toBeNull();
    fireEvent.click(within(versionCard()).getByRole('button', { name: 'Güncellemeleri denetle' }));
    await offerUpdate(shell, '1.2.0', 5);
    expect(shell.callsOf('plugin:updater|download')).toHaveLength(2);
  });

  it.each([
    ['before the install', 0],
    ['between install and restart', 1],
  ])('a plan found running %s stops the update before the next step', async (_, installsDone) => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    if (installsDone === 0) shell.reply('get_snapshot', () => runningSnapshot);
    act(() => model().appUpdate.install());
    await settle();
    if (installsDone === 1) {
      shell.reply('get_snapshot', () => runningSnapshot);
      shell.resolveNext('plugin:updater|install', null);
      await settle();
    }
    expect(shell.callsOf('plugin:updater|install')).toHaveLength(installsDone);
    expect(shell.callsOf('plugin:process|restart')).toHaveLength(0);
    expect(model().appUpdate).toMatchObject({ phase: 'error', message: operationRunningRefusal });
  });

  it('while a plan runs both restart buttons are disabled and the floating card says why', async () => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    shell.reply('get_snapshot', () => runningSnapshot);
    await advance(1200);
    expect(model().snapshot.active).toBe(true);
    expect(within(versionCard()).getByRole('button', { name: 'Yeniden başlat' })).toBeDisabled();
    expect(within(floatingCard()!).getByRole('button', { name: 'Yeniden başlat' })).toBeDisabled();
    expect(floatingCard()).toHaveTextContent('Devam eden işlemler bitince yeniden başlatabilirsin.');
    shell.reply('get_snapshot', () => idleSnapshot);
    await advance(1200);
    expect(floatingCard()).toHaveTextContent('Güncellemek için uygulamayı yeniden başlat.');
    expect(within(floatingCard()!).getByRole('button', { name: 'Yeniden başlat' })).toBeEnabled();
  });

  it('"Daha sonra" hides the floating card for good; the settings card still offers the restart', async () => {
    const shell = await settingsPage();
    await readyUpdate(shell);
    fireEvent.click(within(floatingCard()!).getByRole('button', { name: 'Daha sonra' }));
    expect(floatingCard()).toBeNull();
    // A failed install and a new download reach "ready" again.
    act(() => model().appUpdate.install());
    await settle();
    shell.rejectNext('plugin:updater|install', 'x');
    await settle();
    await readyUpdate(shell);
    expect(floatingCard()).toBeNull();
    expect(within(versionCard()).getByRole('button', { name: 'Yeniden başlat' })).toBeEnabled();
  });
});
