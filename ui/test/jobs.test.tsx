import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContext, type AppModel } from '../src/app/AppContext';
import type { Job } from '../src/lib/types';
import { OperationsPanel } from '../src/panels/OperationsPanel';
import { InstallationsView } from '../src/views/InstallationsView';
import { SettingsView } from '../src/views/SettingsView';
import { hold, idleSnapshot, update } from './fakeShell';
import { job, model, renderScene, sceneShell, settle, tick } from './viewHarness';

vi.mock('../src/components/AppUpdateCard', async () => ({ AppUpdateCard: (await import('./probeMock')).ProbePanel }));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

async function showInstallations(jobs: Job[], flags: { active?: boolean; cancelRequested?: boolean } = {}) {
  const shell = sceneShell({
    snapshot: { jobs, active: flags.active ?? false, cancelRequested: flags.cancelRequested ?? false },
    updates: [update('git', '2.50.1')],
  });
  await renderScene(shell);
  act(() => model().navigateTo('installations'));
  return shell;
}

function jobArticle(id: string): HTMLElement {
  const view = document.querySelector('.installations-view') as HTMLElement;
  const article = view.querySelector(`[data-job-id="${id}"]`);
  if (!article) throw new Error(`no job ${id}`);
  return article as HTMLElement;
}

function operationsPanel(): HTMLElement {
  return document.querySelector('.operations-panel') as HTMLElement;
}

describe('job rows', () => {
  it.each([
    ['queued', 'Sırada', 'clock-3', [], false],
    ['prechecking', 'Kontrol ediliyor', 'loader-circle', ['indeterminate'], false],
    ['installing', 'İşleniyor', 'loader-circle', ['indeterminate'], false],
    ['verifying', 'Doğrulanıyor', 'loader-circle', ['indeterminate'], false],
    ['succeeded', 'Hazır', 'circle-check', ['complete'], false],
    ['skipped', 'Atlandı', 'circle-check', ['complete'], false],
    ['failed', 'Başarısız', 'circle-alert', [], true],
    ['needs_attention', 'İşlem gerekiyor', 'circle-alert', [], true],
    ['cancelled', 'İptal edildi', 'clock-3', [], true],
  ])('a %s job reads "%s" with the %s icon', async (status, label, icon, modifiers, retryWhenIdle) => {
    await showInstallations([job('1-0', 'git', status, { action: 'upgrade' })]);
    const article = jobArticle('1-0');
    expect(within(article).getByText(`Güncelleme · ${label}`)).toBeInTheDocument();
    const statusIcon = article.querySelector('.job-status-icon');
    expect(statusIcon?.getAttribute('data-icon')).toBe(icon);
    expect(statusIcon?.classList.contains('spin')).toBe(icon === 'loader-circle');
    const track = article.querySelector('.progress-track') as HTMLElement;
    expect([...track.classList].filter((c) => c !== 'progress-track')).toEqual(modifiers);
    const retry = within(article).queryByRole('button', { name: 'Yeniden dene' });
    expect(retry !== null).toBe(retryWhenIdle);
  });

  it('offers no retry while a plan runs', async () => {
    await showInstallations([job('1-0', 'git', 'failed'), job('2-0', 'node', 'installing')], { active: true });
    expect(screen.queryByRole('button', { name: 'Yeniden dene' })).toBeNull();
  });

  it('shows the catalogue name, or the bare id for a tool the catalogue lacks, with message, reboot note and time', async () => {
    const created = Date.UTC(2026, 4, 17, 21, 5, 9);
    await showInstallations([
      job('1-0', 'git', 'succeeded', { message: 'Kurulum doğrulandı.', rebootRequired: true, createdAt: created, action: null }),
      job('1-1', 'retired-tool', 'failed'),
    ]);
    const git = jobArticle('1-0');
    expect(within(git).getByText('Git')).toBeInTheDocument();
    expect(within(git).getByText('Kurulum · Hazır')).toBeInTheDocument();
    expect(within(git).getByText('Kurulum doğrulandı.')).toHaveClass('job-message');
    expect(within(git).getByText('Yeniden başlatma gerekiyor.')).toHaveClass('reboot-note');
    expect(within(git).getByText(new Date(created).toLocaleString('tr-TR'))).toBeInTheDocument();
    const retired = jobArticle('1-1');
    expect(within(retired).getByText('retired-tool', { selector: 'strong' })).toBeInTheDocument();
    expect(retired.querySelector('.reboot-note')).toBeNull();
  });

  it.each([
    ['lines and an exit code', ['Paket indiriliyor', 'Kurulum tamamlandı'], 0, 'Paket indiriliyor\nKurulum tamamlandı\nÇıkış kodu: 0'],
    ['no lines and a failure code', [], -1978334967, 'Henüz günlük yok.\nÇıkış kodu: -1978334967'],
    ['no lines and no exit code', [], null, 'Henüz günlük yok.'],
  ])('the log with %s', async (_name, logs, exitCode, text) => {
    await showInstallations([job('1-0', 'git', 'failed', { logs, exitCode })]);
    const article = jobArticle('1-0');
    fireEvent.click(within(article).getByRole('button', { name: 'Günlüğü göster' }));
    expect(article.querySelector('pre.job-log')?.textContent).toBe(text);
  });

  it('adds the lines a poll brings after those drawn, and redraws a log that does not go on from them', async () => {
    let running = job('1-0', 'git', 'installing', { logs: [] });
    const shell = await showInstallations([running], { active: true });
    shell.reply('get_snapshot', () => ({ jobs: [running], active: running.exitCode === null, cancelRequested: false }));
    const article = jobArticle('1-0');
    fireEvent.click(within(article).getByRole('button', { name: 'Günlüğü göster' }));
    const pre = article.querySelector('pre.job-log') as HTMLElement;
    expect(pre.textContent).toBe('Henüz günlük yok.');

    running = { ...running, logs: ['Paket indiriliyor'] };
    await tick();
    expect(pre.textContent).toBe('Paket indiriliyor');
    const firstLines = pre.firstChild as Text;

    running = { ...running, logs: ['Paket indiriliyor', 'Kurulum başladı'] };
    await tick();
    running = { ...running, status: 'failed', exitCode: 1 };
    await tick();
    expect(article.querySelector('pre.job-log')).toBe(pre);
    expect(pre.textContent).toBe('Paket indiriliyor\nKurulum başladı\nÇıkış kodu: 1');
    expect(pre.firstChild).toBe(firstLines);
    expect(firstLines.data).toBe('Paket indiriliyor');

    // A log put right after a restart need not go on from what was shown.
    running = { ...running, logs: ['Onarıldı'], exitCode: 2 };
    await tick();
    expect(pre.textContent).toBe('Onarıldı\nÇıkış kodu: 2');
  });

  it('keeps one log open at a time, across polls, and folds it again', async () => {
    await showInstallations([job('1-0', 'git', 'failed', { logs: ['a'] }), job('1-1', 'node', 'failed', { logs: ['b'] })]);
    const first = jobArticle('1-0');
    const second = jobArticle('1-1');
    fireEvent.click(within(first).getByRole('button', { name: 'Günlüğü göster' }));
    expect(within(first).getByRole('button', { name: 'Günlüğü gizle' })).toHaveAttribute('aria-expanded', 'true');
    await tick();
    expect(first.querySelector('.job-log')).not.toBeNull();

    fireEvent.click(within(second).getByRole('button', { name: 'Günlüğü göster' }));
    expect(first.querySelector('.job-log')).toBeNull();
    expect(second.querySelector('.job-log')?.textContent).toBe('b');
    expect(within(first).getByRole('button', { name: 'Günlüğü göster' })).toHaveAttribute('aria-expanded', 'false');

    fireEvent.click(within(second).getByRole('button', { name: 'Günlüğü gizle' }));
    expect(document.querySelector('.job-log')).toBeNull();
    expect(model().expandedLogJobId).toBeNull();
  });
});

describe('retrying a job', () => {
  it('reopens the version picker for a failed pinned-version install', async () => {
    const shell = await showInstallations([
      job('1-1', 'node', 'failed', { targetVersion: '22.11.0', packageId: 'OpenJS.NodeJS.22' }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Yeniden dene' }));
    expect(screen.getByRole('dialog', { name: 'Node.js sürüm seçimi' })).toBeInTheDocument();
    expect(model().versionPickerRequest).toMatchObject({ packageId: 'OpenJS.NodeJS.22', version: '22.11.0' });
    expect(shell.callsOf('get_package_versions').map((c) => c.args)).toEqual([
      { toolId: 'node', packageId: 'OpenJS.NodeJS.22' },
    ]);
  });

  it.each([
    ['an uninstall with its package', job('1-0', 'python', 'failed', { action: 'uninstall', packageId: 'Python.Python.3.12' }), {
      ids: ['python'], action: 'uninstall', targetVersions: {}, packageIds: { python: 'Python.Python.3.12' },
    }],
    ['an install without a package', job('1-0', 'docker', 'cancelled', { action: null }), {
      ids: ['docker'], action: 'install', targetVersions: {}, packageIds: {},
    }],
    ['an upgrade, from the current update record', job('1-0', 'git', 'needs_attention', { action: 'upgrade', targetVersion: '2.49.0', packageId: 'Git.Git' }), {
      ids: ['git'], action: 'upgrade', targetVersions: { git: '2.50.1' }, packageIds: { git: 'Pkg.git' },
    }],
  ])('reopens a plan for %s', async (_name, failed, plan) => {
    await showInstallations([failed]);
    fireEvent.click(screen.getByRole('button', { name: 'Yeniden dene' }));
    expect(model().reviewPlan).toEqual(plan);
    expect(model().versionPickerRequest).toBeNull();
  });
});

describe('job lists', () => {
  const six = [1, 2, 3, 4, 5, 6].map((n) => job(`${n}-0`, 'git', 'succeeded'));

  it('the panel shows the last four newest first, the view all of them newest first', async () => {
    await showInstallations(six);
    const panelIds = [...operationsPanel().querySelectorAll('.job-item')].map((e) => e.getAttribute('data-job-id'));
    expect(panelIds).toEqual(['6-0', '5-0', '4-0', '3-0']);
    expect(operationsPanel().querySelectorAll('.job-item.compact .job-message')).toHaveLength(0);
    const viewIds = [...document.querySelectorAll('.installations-view .job-item')].map((e) => e.getAttribute('data-job-id'));
    expect(viewIds).toEqual(['6-0', '5-0', '4-0', '3-0', '2-0', '1-0']);
  });

  it('a long history is drawn one page at a time, newest first', async () => {
    const history = Array.from({ length: 120 }, (_, n) => job(`${n + 1}-0`, 'git', 'succeeded'));
    await showInstallations(history);
    const shownIds = () => [...document.querySelectorAll('.installations-view .job-item')].map((e) => e.getAttribute('data-job-id'));
    const pager = () => screen.getByRole('navigation', { name: 'İşlem geçmişi sayfaları' });

    expect(shownIds()).toHaveLength(50);
    expect(shownIds()[0]).toBe('120-0');
    expect(within(pager()).getByText('1–50 / 120 işlem')).toBeInTheDocument();
    expect(within(pager()).getByRole('button', { name: 'Daha yeni' })).toBeDisabled();

    fireEvent.click(within(pager()).getByRole('button', { name: 'Daha eski' }));
    expect(shownIds()[0]).toBe('70-0');
    fireEvent.click(within(pager()).getByRole('button', { name: 'Daha eski' }));
    expect(shownIds()).toEqual(Array.from({ length: 20 }, (_, n) => `${20 - n}-0`));
    expect(within(pager()).getByText('101–120 / 120 işlem')).toBeInTheDocument();
    expect(within(pager()).getByRole('button', { name: 'Daha eski' })).toBeDisabled();

    fireEvent.click(within(pager()).getByRole('button', { name: 'Daha yeni' }));
    expect(within(pager()).getByText('51–100 / 120 işlem')).toBeInTheDocument();
  });

  it('a history read without its finished logs reads the logs of the page it shows', async () => {
    const brief = (n: number) => {
      const { logs: _logs, ...rest } = job(`${n}-0`, 'git', 'succeeded');
      return rest as Job;
    };
    const history = [...Array.from({ length: 119 }, (_, n) => brief(n + 1)), job('120-0', 'git', 'succeeded', { logs: ['kendi günlüğü'] })];
    const shell = sceneShell({ snapshot: { jobs: history, active: false, cancelRequested: false } });
    const asked: string[][] = [];
    let answer = true;
    shell.reply('get_job_logs', (args) => {
      const ids = args?.ids as string[];
      asked.push(ids);
      return answer ? Object.fromEntries(ids.map((id) => [id, [`günlük ${id}`]])) : {};
    });
    await renderScene(shell);
    expect(asked).toEqual([]);
    act(() => model().navigateTo('installations'));
    await settle();
    const range = (from: number, to: number) => Array.from({ length: from - to + 1 }, (_, n) => `${from - n}-0`);
    expect(asked).toEqual([range(119, 71)]);

    fireEvent.click(within(jobArticle('119-0')).getByRole('button', { name: 'Günlüğü göster' }));
    expect(jobArticle('119-0').querySelector('pre.job-log')?.textContent).toBe('günlük 119-0');
    fireEvent.click(within(jobArticle('120-0')).getByRole('button', { name: 'Günlüğü göster' }));
    expect(jobArticle('120-0').querySelector('pre.job-log')?.textContent).toBe('kendi günlüğü');

    // A page whose logs did not come (a history cleared meanwhile) is not asked for again and again.
    answer = false;
    const pager = () => screen.getByRole('navigation', { name: 'İşlem geçmişi sayfaları' });
    fireEvent.click(within(pager()).getByRole('button', { name: 'Daha eski' }));
    await settle();
    await tick();
    await tick();
    expect(asked).toEqual([range(119, 71), range(70, 21)]);
    fireEvent.click(within(jobArticle('70-0')).getByRole('button', { name: 'Günlüğü göster' }));
    expect(jobArticle('70-0').querySelector('pre.job-log')).toHaveAttribute('aria-busy', 'true');
    expect(jobArticle('70-0').querySelector('pre.job-log')?.textContent).toBe('');

    // The logs of a page no longer shown are dropped: shown again, it asks again.
    answer = true;
    fireEvent.click(within(pager()).getByRole('button', { name: 'Daha yeni' }));
    await settle();
    expect(asked).toEqual([range(119, 71), range(70, 21), range(119, 71)]);
  });

  it('a log unfolded before its read has come shows it once it comes', async () => {
    const { logs: _logs, ...brief } = job('1-0', 'git', 'succeeded');
    const shell = sceneShell({ snapshot: { jobs: [brief as Job, job('2-0', 'git', 'succeeded')], active: false, cancelRequested: false } });
    shell.reply('get_job_logs', () => hold);
    await renderScene(shell);
    act(() => model().navigateTo('installations'));
    await settle();
    fireEvent.click(within(jobArticle('1-0')).getByRole('button', { name: 'Günlüğü göster' }));
    const log = () => jobArticle('1-0').querySelector('pre.job-log');
    expect(log()).toHaveAttribute('aria-busy', 'true');
    const read = shell.calls.find((call) => call.cmd === 'get_job_logs');
    await act(async () => read?.resolve({ '1-0': ['geç gelen satır'] }));
    expect(log()).not.toHaveAttribute('aria-busy');
    expect(log()?.textContent).toBe('geç gelen satır');
  });

  it('says so when the logs of the shown history page cannot be read', async () => {
    const { logs: _logs, ...brief } = job('1-0', 'git', 'succeeded');
    const shell = sceneShell({ snapshot: { jobs: [brief as Job], active: false, cancelRequested: false } });
    shell.reply('get_job_logs', () => {
      throw new Error('İş kuyruğu dolu; biraz sonra yeniden dene.');
    });
    await renderScene(shell);
    act(() => model().navigateTo('installations'));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'İşlem günlükleri okunamadı: İş kuyruğu dolu; biraz sonra yeniden dene.',
    );
  });

  it('without jobs both say so, and the view leads to the catalogue', async () => {
    await showInstallations([]);
    const panel = operationsPanel();
    expect(within(panel).getByText('Henüz bir işlem yok.')).toBeInTheDocument();
    expect(within(panel).getByRole('button', { name: 'Tümünü Temizle' })).toBeDisabled();
    expect(within(panel).queryByRole('button', { name: /Tüm işlemleri gör/ })).toBeNull();
    expect(screen.getByRole('button', { name: /Geçmişi temizle/ })).toBeDisabled();
    expect(screen.getByText('İlk işlemine hazırsın.')).toBeInTheDocument();
    act(() => model().setSearchText('git'));
    fireEvent.click(screen.getByRole('button', { name: /Araçları keşfet/ }));
    expect(model().currentView).toBe('catalog');
    expect(model().searchText).toBe('');
  });

  it('"Tüm işlemleri gör" opens the installations view', async () => {
    await showInstallations([job('1-0', 'git', 'succeeded')]);
    act(() => model().navigateTo('updates'));
    fireEvent.click(within(operationsPanel()).getByRole('button', { name: /Tüm işlemleri gör/ }));
    expect(model().currentView).toBe('installations');
  });

  it('clears the history from the panel or the view', async () => {
    const shell = await showInstallations([job('1-0', 'git', 'succeeded')]);
    shell.reply('clear_history', () => null);
    fireEvent.click(within(operationsPanel()).getByRole('button', { name: 'Tümünü Temizle' }));
    fireEvent.click(screen.getByRole('button', { name: /Geçmişi temizle/ }));
    await settle();
    expect(shell.callsOf('clear_history').map((c) => c.args)).toEqual([{}, {}]);
  });

  // The preview never has jobs of its own, so the same model is shown with jobs and without the shell.
  it.each([
    [true, true],
    [false, false],
  ])('with finished jobs, inside the shell = %s, the three clear buttons are enabled = %s', async (inShell, enabled) => {
    await showInstallations([job('1-0', 'git', 'succeeded')]);
    const withJobs: AppModel = { ...model(), inShell };
    cleanup();
    render(
      <AppContext.Provider value={withJobs}>
        <OperationsPanel />
        <InstallationsView />
        <SettingsView />
      </AppContext.Provider>,
    );
    const buttons = [
      within(operationsPanel()).getByRole('button', { name: 'Tümünü Temizle' }),
      screen.getByRole('button', { name: /Geçmişi temizle/ }),
      screen.getByRole('button', { name: 'Temizle' }),
    ];
    for (const button of buttons) expect(button.hasAttribute('disabled')).toBe(!enabled);
  });
});

describe('cancelling the rest of a plan', () => {
  it('both controls send one cancel and change nothing themselves', async () => {
    const shell = await showInstallations([job('1-0', 'git', 'installing'), job('1-1', 'node', 'queued')], { active: true });
    shell.reply('cancel_remaining', () => null);
    expect(screen.getByText('İşlem devam ediyor. Windows izin penceresi açarsa onaylaman gerekebilir.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Geçmişi temizle/ })).toBeNull();
    expect(within(operationsPanel()).getByRole('button', { name: 'Tümünü Temizle' })).toBeDisabled();
    const buttons = screen.getAllByRole('button', { name: 'Kalanları iptal et' });
    expect(buttons).toHaveLength(2);
    for (const button of buttons) fireEvent.click(button);
    await settle();
    expect(shell.callsOf('cancel_remaining').map((c) => c.args)).toEqual([{}, {}]);
    expect(screen.getAllByRole('button', { name: 'Kalanları iptal et' })).toHaveLength(2);
  });

  it('reads "İptal bekleniyor" and stays disabled once the core has the request; disappears when idle', async () => {
    const shell = await showInstallations([job('1-0', 'git', 'installing')], { active: true, cancelRequested: true });
    const waiting = screen.getAllByRole('button', { name: 'İptal bekleniyor' });
    expect(waiting).toHaveLength(2);
    for (const button of waiting) expect(button).toBeDisabled();
    shell.reply('get_snapshot', () => ({ ...idleSnapshot, jobs: [job('1-0', 'git', 'succeeded')] }));
    await tick();
    expect(screen.queryByRole('button', { name: /İptal bekleniyor|Kalanları iptal et/ })).toBeNull();
    expect(screen.getByRole('button', { name: /Geçmişi temizle/ })).toBeEnabled();
  });

  it('tells the waiting jobs that they will be cancelled once the core has the request', async () => {
    const jobs = [job('1-0', 'git', 'installing'), job('1-1', 'node', 'queued', { message: 'İşlem sırasında bekliyor.' })];
    const shell = await showInstallations(jobs, { active: true });
    expect(jobArticle('1-1').querySelector('.job-message')?.textContent).toBe('İşlem sırasında bekliyor.');
    shell.reply('get_snapshot', () => ({ jobs, active: true, cancelRequested: true }));
    await tick();
    expect(jobArticle('1-1').querySelector('.job-message')?.textContent).toBe(
      'İptal edilecek: devam eden adım bitince bu adım başlatılmayacak.',
    );
    expect(jobArticle('1-0').querySelector('.job-message')?.textContent).toBe('git installing');
  });

  it('shows a refused cancel in the banner unchanged', async () => {
    const shell = await showInstallations([job('1-0', 'git', 'installing')], { active: true });
    shell.reply('cancel_remaining', () => {
      throw 'Geçmiş kaydedilemedi: disk dolu';
    });
    fireEvent.click(within(operationsPanel()).getByRole('button', { name: 'Kalanları iptal et' }));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('Geçmiş kaydedilemedi: disk dolu');
  });
});
