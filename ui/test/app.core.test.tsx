import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pollIntervalMs, wholeQueuePatienceMs } from '../src/App';
import {
  answeringShell,
  defaultSettings,
  FakeShell,
  hold,
  idleSnapshot,
  quietStatus,
  runningSnapshot,
  supportedSystem,
  update,
} from './fakeShell';
import { model, renderApp, settle } from './probe';

vi.mock('../src/panels/OperationsPanel', async () => ({ OperationsPanel: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

async function tick(ms = pollIntervalMs) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('start-up', () => {
  it('sends every start-up call at once with empty arguments and stores each reply on its own', async () => {
    const shell = new FakeShell();
    renderApp(shell);
    expect(shell.calls.map((c) => c.cmd).sort()).toEqual(
      ['get_background_settings', 'get_snapshot', 'get_update_status', 'plugin:app|version', 'scan_tools', 'system_info'].sort(),
    );
    // The queue is asked for with the revision the page holds: none yet.
    expect(shell.callsOf('get_snapshot')[0].args).toEqual({ since: '', finishedLogs: false });
    expect(shell.calls.filter((c) => c.cmd !== 'get_snapshot').every((c) => JSON.stringify(c.args) === '{}')).toBe(true);
    expect(model().scanning).toBe(true);

    // The scan ends the scanning flag without waiting for the system information.
    shell.resolveNext('scan_tools', [{ toolId: 'git', status: 'installed', version: '2.4', packageId: 'Git.Git', installations: [] }]);
    await settle();
    expect(model().scanning).toBe(false);
    expect(model().systemInfo).toBeNull();
    expect(model().installedDetection('git')?.version).toBe('2.4');

    shell.resolveNext('system_info', supportedSystem);
    shell.resolveNext('get_background_settings', { ...defaultSettings, intervalHours: 12 });
    await settle();
    expect(screen.getByText('Windows 11 Pro 24H2')).toBeInTheDocument();
    expect(screen.getByText('WinGet v1.9.25200')).toBeInTheDocument();
    expect(model().backgroundSettings.intervalHours).toBe(12);
    expect(model().systemLine).toBe('WinGet v1.9.25200');
  });

  it.each([
    ['system_info', 'WinGet başlatılamadı: erişim engellendi'],
    ['scan_tools', 'Envanter okunamadı: "export" çıkış kodu 0x8A150001'],
    ['get_background_settings', 'Tercihler okunamadı: database is locked'],
  ])('shows a failing %s in the banner with its text unchanged', async (cmd, text) => {
    const shell = answeringShell().reply(cmd, () => {
      throw text;
    });
    renderApp(shell);
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(within(screen.getByRole('alert')).getByText(text).textContent).toBe(text);
  });

  it('in the preview repeats nothing, answers with the preview records and names the preview in the frame', async () => {
    const intervals = vi.spyOn(window, 'setInterval');
    renderApp(null);
    await settle();
    // Neither the poll nor the self-update check runs on an interval outside the shell.
    expect(intervals).not.toHaveBeenCalled();
    await tick(pollIntervalMs * 3);
    expect(model().inShell).toBe(false);
    expect(model().systemInfo?.os).toBe('Tarayıcı önizlemesi');
    expect(screen.getAllByText('Arayüz önizlemesi').length).toBeGreaterThan(0);
    expect(screen.getByText('Gerçek işlemler masaüstü uygulamasında çalışır')).toBeInTheDocument();
  });
});

describe('polling', () => {
  it('applies a poll only when both replies are in, and keeps ticking while a reply never comes', async () => {
    const shell = new FakeShell()
      .reply('system_info', () => supportedSystem)
      .reply('scan_tools', () => [])
      .reply('get_background_settings', () => defaultSettings);
    renderApp(shell);
    await settle();
    shell.resolveNext('get_snapshot', idleSnapshot);
    shell.resolveNext('get_update_status', quietStatus);
    await settle();

    // The next poll's replies are lost; the ticks do not wait for them.
    await tick(pollIntervalMs * 3);
    expect(shell.callsOf('get_snapshot')).toHaveLength(4);
    expect(shell.callsOf('get_update_status')).toHaveLength(4);

    const latest = shell.callsOf('get_snapshot').at(-1)!;
    latest.resolve(runningSnapshot);
    await settle();
    expect(model().snapshot.active).toBe(false);

    shell.callsOf('get_update_status').at(-1)!.resolve({ ...quietStatus, updates: [update('git')], checkedAt: 1700000000000 });
    await settle();
    expect(model().snapshot.active).toBe(true);
    expect(model().availableUpdates).toHaveLength(1);
    expect(model().lastCheckedAt).toBe(1700000000000);

    // A late answer to an earlier poll is older than what is shown: neither of its replies is applied.
    shell.resolveNext('get_snapshot', idleSnapshot);
    shell.resolveNext('get_update_status', quietStatus);
    await settle();
    expect(model().snapshot.active).toBe(true);
    expect(model().availableUpdates).toHaveLength(1);

    await tick();
    expect(shell.callsOf('get_snapshot')).toHaveLength(5);
  });

  it('asks for the whole history once at a time, and again when that read goes unanswered too long', async () => {
    const shell = answeringShell().reply('get_snapshot', () => hold);
    renderApp(shell);
    await settle();
    await tick(pollIntervalMs * 5);
    expect(shell.callsOf('get_snapshot')).toHaveLength(1);

    await tick(wholeQueuePatienceMs);
    expect(shell.callsOf('get_snapshot')).toHaveLength(2);
    shell.callsOf('get_snapshot')[1].resolve(runningSnapshot);
    await settle();
    expect(model().snapshot.active).toBe(true);
    // Once a copy is held, every tick asks for what changed.
    await tick(pollIntervalMs * 2);
    expect(shell.callsOf('get_snapshot')).toHaveLength(4);
  });

  it('sends the revision it holds and merges only what changed into its copy', async () => {
    const job = (id: string, status: string, logs: string[] = []) => ({
      id,
      toolId: 'git',
      status,
      message: status,
      logs,
      createdAt: 1700000000000,
      exitCode: null,
      rebootRequired: false,
      action: 'install',
      targetVersion: null,
      packageId: 'Git.Git',
    });
    const replies: unknown[] = [
      { revision: 'a-3', reset: true, jobs: [job('1-0', 'succeeded'), job('2-0', 'installing')], active: true, cancelRequested: false },
      null,
      { revision: 'a-5', reset: false, jobs: [job('2-0', 'installing', ['satır 1']), job('2-1', 'queued')], active: true, cancelRequested: false },
      // The history was cleared meanwhile: a new line replaces the copy.
      { revision: 'b-1', reset: true, jobs: [], active: false, cancelRequested: false },
    ];
    const shell = answeringShell().reply('get_snapshot', () => replies.shift() ?? null);
    renderApp(shell);
    await settle();
    expect(model().snapshot.jobs.map((j) => j.id)).toEqual(['1-0', '2-0']);

    await tick();
    expect(shell.callsOf('get_snapshot').at(-1)!.args).toEqual({ since: 'a-3', finishedLogs: false });
    expect(model().snapshot.jobs).toHaveLength(2);

    await tick();
    expect(shell.callsOf('get_snapshot').at(-1)!.args).toEqual({ since: 'a-3', finishedLogs: false });
    expect(model().snapshot.jobs.map((j) => j.id)).toEqual(['1-0', '2-0', '2-1']);
    expect(model().snapshot.jobs[1].logs).toEqual(['satır 1']);
    expect(model().snapshot.jobs[0].status).toBe('succeeded');

    await tick();
    expect(shell.callsOf('get_snapshot').at(-1)!.args).toEqual({ since: 'a-5', finishedLogs: false });
    expect(model().snapshot.jobs).toEqual([]);
    expect(model().snapshot.active).toBe(false);
    await tick();
    expect(shell.callsOf('get_snapshot').at(-1)!.args).toEqual({ since: 'b-1', finishedLogs: false });
  });

  it.each([
    ['get_snapshot', 'Geçmiş verisi okunamadı: bozuk satır'],
    ['get_update_status', 'poisoned lock: another task failed inside'],
  ])('applies neither reply when %s fails, and brings the banner back at the next failing tick', async (cmd, text) => {
    const shell = answeringShell()
      .reply('get_snapshot', () => runningSnapshot)
      .reply('get_update_status', () => ({ ...quietStatus, updates: [update('git')] }))
      .reply(cmd, () => {
        throw text;
      });
    renderApp(shell);
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(model().availableUpdates).toEqual([]);
    expect(model().snapshot.active).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Hata mesajını kapat' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await tick();
    expect(screen.getByRole('alert')).toHaveTextContent(text);
  });

  it('drops a poll reply that is older than a queue read already shown', async () => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    // The next poll's queue read stays unanswered while a later direct read answers first.
    shell.reply('get_snapshot', () => hold);
    await tick();
    const pollCall = shell.callsOf('get_snapshot').at(-1)!;
    shell.reply('get_snapshot', () => runningSnapshot);
    await act(async () => {
      await model().refreshSnapshot();
    });
    expect(model().snapshot.active).toBe(true);
    pollCall.resolve(idleSnapshot);
    await settle();
    expect(model().snapshot.active).toBe(true);
  });

  it('leaves the page as drawn after a poll that brings nothing new, and draws what a later one changes', async () => {
    // Each reply is new JSON, as the shell's replies are, carrying the same status until the test changes it.
    let status = { ...quietStatus, updates: [update('git', '2.50.1')], checkedAt: 5 };
    const shell = answeringShell()
      .reply('get_snapshot', (args) => (args?.since ? null : idleSnapshot))
      .reply('get_update_status', () => JSON.parse(JSON.stringify(status)));
    renderApp(shell);
    await settle();
    await tick();
    const drawn = model();
    await tick();
    await tick();
    expect(shell.callsOf('get_update_status').length).toBeGreaterThanOrEqual(4);
    expect(model()).toBe(drawn);

    status = { ...status, updates: [update('git', '2.51.0')] };
    await tick();
    expect(model().availableUpdates).toEqual([update('git', '2.51.0')]);
  });

  it('stops polling and listening when the page goes away', async () => {
    const shell = answeringShell();
    const view = renderApp(shell);
    await settle();
    expect(shell.listenerCount('updates-changed')).toBe(1);
    view.unmount();
    const before = shell.callsOf('get_snapshot').length;
    await tick(pollIntervalMs * 5);
    expect(shell.callsOf('get_snapshot')).toHaveLength(before);
    for (const event of ['updates-changed', 'navigate-updates', 'close-requested', 'storage-error']) {
      expect(shell.listenerCount(event)).toBe(0);
    }
  });
});

describe('events', () => {
  it('applies each of the four events', async () => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();

    act(() =>
      shell.emit('updates-changed', {
        updates: [update('git'), update('node')],
        checkedAt: 0,
        checking: true,
        error: 'not shown',
        notificationError: 'Windows API error: 0x80070490',
      }),
    );
    expect(model().availableUpdates).toHaveLength(2);
    expect(model().lastCheckedAt).toBeNull();
    expect(model().updateChecking).toBe(true);
    expect(model().notificationErrorText).toBe('Windows API error: 0x80070490');
    expect(screen.queryByText('not shown')).toBeNull();

    act(() => model().searchFromTitleBar('go'));
    act(() => shell.emit('navigate-updates'));
    expect(model().currentView).toBe('updates');
    expect(model().searchText).toBe('go');

    act(() => shell.emit('close-requested'));
    expect(screen.getByRole('dialog', { name: 'İşlem devam ediyor' })).toHaveAttribute('open');

    // With the close request open, the error shows in the page banner and in the dialog on top of it.
    act(() => shell.emit('storage-error', 'Geçmiş kaydedilemedi: disk dolu'));
    const alerts = screen.getAllByRole('alert');
    expect(alerts).toHaveLength(2);
    for (const alert of alerts) expect(alert).toHaveTextContent('Geçmiş kaydedilemedi: disk dolu');
    expect(within(screen.getByRole('dialog', { name: 'İşlem devam ediyor' })).getByRole('alert')).toBeInTheDocument();
  });
});

describe('update check', () => {
  it.each([
    [[], 'Katalogdaki araçlar için yeni sürüm bulunamadı.'],
    [[update('git'), update('node'), update('python')], '3 araç için yeni sürüm bulundu.'],
  ])('a manual check answering %j toasts the result', async (reply, toast) => {
    const shell = answeringShell().reply('check_updates', () => reply);
    renderApp(shell);
    await settle();
    act(() => model().runUpdateCheck(false));
    await settle();
    expect(screen.getByRole('status')).toHaveTextContent(toast);
    expect(model().availableUpdates).toHaveLength(reply.length);
    expect(model().lastCheckedAt).not.toBeNull();
  });

  it('runs one check at a time and reports failures only when not silent', async () => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    act(() => {
      model().runUpdateCheck(true);
      model().runUpdateCheck(false);
    });
    expect(shell.callsOf('check_updates')).toHaveLength(1);
    expect(model().updateChecking).toBe(true);
    shell.rejectNext('check_updates', 'WinGet başlatılamadı: yok');
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(model().updateChecking).toBe(false);

    act(() => model().runUpdateCheck(false));
    shell.rejectNext('check_updates', 'WinGet başlatılamadı: yok');
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('WinGet başlatılamadı: yok');
  });

  it('does nothing offline, shows the offline banner, and re-checks silently on reconnect', async () => {
    const onLine = vi.spyOn(window.navigator, 'onLine', 'get').mockReturnValue(false);
    const shell = answeringShell().reply('check_updates', () => [update('git')]);
    renderApp(shell);
    await settle();
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByText('Çevrimdışısın. Kurulum ve güncelleme için internet bağlantısı gerekiyor.')).toBeInTheDocument();
    act(() => model().runUpdateCheck(false));
    expect(shell.callsOf('check_updates')).toHaveLength(0);

    onLine.mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    await settle();
    expect(shell.callsOf('check_updates')).toHaveLength(1);
    expect(screen.queryByText(/Çevrimdışısın/)).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('does not re-check on reconnect while automatic checks are off', async () => {
    const shell = answeringShell().reply('get_background_settings', () => ({ ...defaultSettings, autoCheck: false }));
    renderApp(shell);
    await settle();
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    await settle();
    expect(shell.callsOf('check_updates')).toHaveLength(0);
  });
});

describe('end-of-plan refresh', () => {
  it.each([
    ['a plan that ends', [true, true, false], 1],
    ['a page that starts idle', [false, false, false], 0],
    ['a plan still running', [true, true, true], 0],
    ['two plans that end', [true, false, true, false], 2],
  ])('%s rescans and re-checks silently once per end', async (_name, actives, expected) => {
    const shell = answeringShell().reply('check_updates', () => {
      throw 'silent failure';
    });
    let poll = 0;
    shell.reply('get_snapshot', () => ({ ...idleSnapshot, active: actives[Math.min(poll++, actives.length - 1)] }));
    renderApp(shell);
    await settle();
    for (let i = 1; i < actives.length; i += 1) await tick();
    await settle();
    expect(shell.callsOf('scan_tools')).toHaveLength(1 + expected);
    expect(shell.callsOf('check_updates')).toHaveLength(expected);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(model().scanning).toBe(false);
  });
});

describe('actions', () => {
  it('navigateTo resets search and filters; typing a search keeps the category', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => {
      model().setActiveCategory('CLI');
      model().setStatusFilter('installed');
    });
    fireEvent.change(screen.getByRole('searchbox', { name: 'Araç ara' }), { target: { value: 'git' } });
    expect(model().currentView).toBe('catalog');
    expect(model().activeCategory).toBe('CLI');
    expect(screen.getByRole('heading', { level: 1, name: 'Araçlar' })).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    expect(model().currentView).toBe('settings');
    expect(model().searchText).toBe('');
    expect(model().activeCategory).toBe('Tümü');
    expect(model().statusFilter).toBe('all');
    expect(screen.getByRole('button', { name: 'Ayarlar' })).toHaveAttribute('aria-current', 'page');
  });

  it('selection keeps order, toggles and adds only missing ids with a toast', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => {
      model().toggleSelection('git');
      model().toggleSelection('node');
      model().toggleSelection('git');
    });
    expect(model().selectedToolIds).toEqual(['node']);
    act(() => model().addToSelection(['python', 'node', 'docker'], 'Web Geliştirme'));
    expect(model().selectedToolIds).toEqual(['node', 'python', 'docker']);
    expect(screen.getByRole('status')).toHaveTextContent('Web Geliştirme seçim listene eklendi.');
  });

  it('rescanSystem stores neither reply when one fails and starts only once at a time', async () => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    const infoCalls = shell.callsOf('system_info').length;
    shell.reply('system_info', () => ({ ...supportedSystem, os: 'Yeni sistem' }));
    shell.reply('scan_tools', () => {
      throw 'Envanter okunamadı: zaman';
    });
    act(() => {
      model().rescanSystem();
      model().rescanSystem();
    });
    expect(shell.callsOf('system_info')).toHaveLength(infoCalls + 1);
    await settle();
    expect(model().systemInfo?.os).toBe('Windows 11 Pro 24H2');
    expect(screen.getByRole('alert')).toHaveTextContent('Envanter okunamadı: zaman');
    expect(model().scanning).toBe(false);
  });

  it('rescanSystem waits for the start-up scan', async () => {
    const shell = answeringShell().reply('scan_tools', () => hold);
    renderApp(shell);
    await settle();
    act(() => model().rescanSystem());
    expect(shell.callsOf('scan_tools')).toHaveLength(1);
    shell.resolveNext('scan_tools', []);
    await settle();
    shell.reply('scan_tools', () => []);
    act(() => model().rescanSystem());
    expect(shell.callsOf('scan_tools')).toHaveLength(2);
  });

  it('saveSettings sends all four fields once and takes the core reply; a refusal keeps the old settings', async () => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    shell.reply('set_background_settings', (args) => ({ ...(args!.settings as object), autoCheck: false }));
    act(() => model().saveSettings({ intervalHours: 12 }));
    await settle();
    expect(shell.callsOf('set_background_settings').map((c) => c.args)).toEqual([
      { settings: { keepRunning: true, autoCheck: true, notifications: true, intervalHours: 12 } },
    ]);
    expect(model().backgroundSettings).toEqual({ keepRunning: true, autoCheck: false, notifications: true, intervalHours: 12 });
    expect(model().autoCheckEnabled).toBe(false);
    expect(window.localStorage.getItem('vantora-auto-check')).toBe('false');

    shell.reply('set_background_settings', () => {
      throw 'Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.';
    });
    act(() => model().saveSettings({ intervalHours: 5 }));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.');
    expect(model().backgroundSettings.intervalHours).toBe(12);
    expect(model().savingSettings).toBe(false);
  });

  it('clearJobHistory clears, reads the queue again and toasts', async () => {
    const shell = answeringShell().reply('clear_history', () => null);
    renderApp(shell);
    await settle();
    const reads = shell.callsOf('get_snapshot').length;
    act(() => model().clearJobHistory());
    await settle();
    expect(shell.callsOf('get_snapshot')).toHaveLength(reads + 1);
    expect(screen.getByRole('status')).toHaveTextContent('İşlem geçmişi temizlendi.');
  });
});

describe('plans', () => {
  it('an upgrade plan without a known update opens nothing and says why', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => {
      model().setSelectionModalOpen(true);
      model().setAgreementAccepted(true);
    });
    act(() => model().openPlan(['git'], 'upgrade'));
    expect(model().reviewPlan).toBeNull();
    expect(model().selectionModalOpen).toBe(true);
    expect(model().agreementAccepted).toBe(true);
    const dialog = screen.getByRole('dialog', { name: 'Kurulum listen' });
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Önce güncellemeleri yeniden denetle. Hedef sürüm henüz doğrulanmadı.');
  });

  it('an upgrade plan takes target version and package from the update record', async () => {
    const shell = answeringShell().reply('get_update_status', () => ({ ...quietStatus, updates: [update('git', '2.50.1')] }));
    renderApp(shell);
    await settle();
    act(() => model().openPlan(['git'], 'upgrade', { git: 'Other.Git' }));
    expect(model().reviewPlan).toEqual({
      ids: ['git'],
      action: 'upgrade',
      targetVersions: { git: '2.50.1' },
      packageIds: { git: 'Pkg.git' },
    });
    expect(screen.getByRole('dialog', { name: 'Güncelleme planını incele' })).toHaveAttribute('open');
  });

  it('an upgrade plan sends the versions and packages seen when it was opened, even after a check changed them', async () => {
    const shell = answeringShell()
      .reply('get_update_status', () => ({ ...quietStatus, updates: [update('git', '2.50.1')] }))
      .reply('start_operation', () => {
        throw 'Hedef sürüm değişti. Güncelleme planını yeniden incele.';
      });
    renderApp(shell);
    await settle();
    act(() => model().openPlan(['git'], 'upgrade'));
    act(() => model().setAgreementAccepted(true));
    shell.reply('get_update_status', () => ({
      ...quietStatus,
      updates: [{ toolId: 'git', currentVersion: '1.0.0', availableVersion: '2.51.0', packageId: 'Git.Git' }],
    }));
    await tick();
    expect(model().availableUpdates[0].availableVersion).toBe('2.51.0');
    act(() => model().startPlan());
    await settle();
    expect(shell.callsOf('start_operation').map((c) => c.args)).toEqual([
      { toolIds: ['git'], action: 'upgrade', agreementsAccepted: true, expectedVersions: { git: '2.50.1' }, packageIds: { git: 'Pkg.git' } },
    ]);
    // The core refuses the stale target; the review stays open with its text.
    expect(model().reviewPlan).not.toBeNull();
    expect(within(screen.getByRole('dialog', { name: 'Güncelleme planını incele' })).getByRole('alert')).toHaveTextContent(
      'Hedef sürüm değişti. Güncelleme planını yeniden incele.',
    );
  });

  it.each([
    ['the queue is read back', () => ({ ...runningSnapshot }), ''],
    ['reading the queue back fails', () => { throw 'Geçmiş verisi okunamadı: kilitli'; }, 'Geçmiş verisi okunamadı: kilitli'],
  ])('an admitted plan counts as started when %s', async (_name, snapshotReply, banner) => {
    const shell = answeringShell().reply('start_operation', () => null);
    renderApp(shell);
    await settle();
    act(() => {
      model().toggleSelection('git');
      model().openPlan(['git'], 'install');
    });
    act(() => model().setAgreementAccepted(true));
    shell.reply('get_snapshot', snapshotReply);
    act(() => model().startPlan());
    await settle();
    expect(shell.callsOf('start_operation').map((c) => c.args)).toEqual([
      { toolIds: ['git'], action: 'install', agreementsAccepted: true, expectedVersions: {}, packageIds: {} },
    ]);
    expect(model().reviewPlan).toBeNull();
    expect(model().selectedToolIds).toEqual([]);
    expect(model().currentView).toBe('installations');
    expect(model().startingPlan).toBe(false);
    if (banner) expect(screen.getByRole('alert')).toHaveTextContent(banner);
    else expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a refused plan stays open with the core text', async () => {
    const shell = answeringShell().reply('start_operation', () => {
      throw 'Başka bir işlem sürüyor.';
    });
    renderApp(shell);
    await settle();
    act(() => model().openPlan(['git']));
    act(() => model().setAgreementAccepted(true));
    act(() => {
      model().startPlan();
      model().startPlan();
    });
    await settle();
    expect(shell.callsOf('start_operation')).toHaveLength(1);
    expect(model().reviewPlan).not.toBeNull();
    // Shown in the page banner and again inside the plan review.
    const alerts = screen.getAllByRole('alert');
    expect(alerts).toHaveLength(2);
    for (const alert of alerts) expect(alert).toHaveTextContent('Başka bir işlem sürüyor.');
  });
});

describe('actions that clear the banner when they start', () => {
  it.each<[string, (shell: FakeShell) => void]>([
    ['openPlan', () => model().openPlan(['git'])],
    [
      'startPlan',
      (shell) => {
        shell.reply('start_operation', () => hold);
        model().startPlan();
      },
    ],
    [
      'rescanSystem',
      (shell) => {
        shell.reply('system_info', () => hold);
        model().rescanSystem();
      },
    ],
  ])('%s', async (_name, start) => {
    const shell = answeringShell();
    renderApp(shell);
    await settle();
    act(() => {
      model().openPlan(['node']);
      model().setAgreementAccepted(true);
    });
    act(() => model().setErrorMessage('Geçmiş kaydedilemedi: disk dolu'));
    expect(screen.getAllByRole('alert').length).toBeGreaterThan(0);
    act(() => start(shell));
    expect(model().errorMessage).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('toast', () => {
  it('clears after 4,500 ms, restarts for a new text and closes at once', async () => {
    renderApp(answeringShell());
    await settle();
    act(() => model().showToast('bir'));
    await tick(4000);
    act(() => model().showToast('bir'));
    await tick(4000);
    expect(screen.getByRole('status')).toHaveTextContent('bir');
    await tick(600);
    expect(screen.queryByRole('status')).toBeNull();

    act(() => model().showToast('iki'));
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimi kapat' }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
