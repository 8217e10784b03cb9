import { describe, expect, it, vi } from 'vitest';
import { createCoreBridge, previewStartRefusal, previewVersionsRefusal, startQueueRead } from '../src/lib/coreBridge';
import { formatDateTime, jobWithLogs } from '../src/lib/jobs';
import { matchesFilters, matchesStatusFilter, visibleGuides, visibleTools, type FilterState } from '../src/lib/filters';
import { catalogLinkFor } from '../src/lib/linkRouting';
import { emptyQueueCopy, mergeQueueChanges, type QueueCopy } from '../src/lib/queueCopy';
import { readInitialTheme, readStoredValue } from '../src/lib/storage';
import { guides } from '../src/lib/tables';
import { errorText, trLower } from '../src/lib/text';
import type { Detection, HeldJob, Job, SnapshotChanges, Tool } from '../src/lib/types';
import { keptLogs } from '../src/views/shownJobLogs';
import { FakeShell } from './fakeShell';

function tool(id: string, group: string, tags: string[], description = '', licenseUrl = `https://example.org/${id}/license`): Tool {
  return {
    id,
    name: id.toUpperCase(),
    shortName: id.slice(0, 2),
    description,
    category: 'CLI',
    publisher: 'Örnek',
    packageId: `Pkg.${id}`,
    licenseUrl,
    color: '#ed6b35',
    tags,
    group,
    packageAliases: [],
    channelLabel: 'Varsayılan kanal',
  };
}

const catalog: Tool[] = [
  tool('rider', 'IDE', ['ide', 'rider'], 'JetBrains IDE for .NET'),
  tool('ripgrep', 'CLI', ['cli', 'ripgrep'], 'Hızlı arama'),
  tool('python', 'Backend', ['pip', 'ai'], 'Dil ve İstatistik'),
  tool('dbeaver', 'Veritabanı', ['sql'], 'Veritabanı istemcisi'),
  tool('git', 'DevOps', ['github', 'cli'], 'Sürüm kontrolü'),
  tool('node', 'Backend', ['npm'], 'JavaScript çalışma ortamı'),
];

const base: FilterState = { currentView: 'catalog', searchText: '', activeCategory: 'Tümü', statusFilter: 'all' };

function ids(tools: Tool[]) {
  return tools.map((t) => t.id);
}

describe('text search follows Turkish letter case', () => {
  it.each([
    ['IDE', ['rider']], // "IDE" → "ıde", as in the description's own "IDE"
    ['ide', ['rider']], // the tag "ide"
    ['İSTATİSTİK', ['python']],
    ['istatistik', ['python']],
    ['ISTATISTIK', []], // dotless ı never matches dotted i
    ['hızlı', ['ripgrep']],
    ['HIZLI', ['ripgrep']],
    ['', ['rider', 'ripgrep', 'python', 'dbeaver', 'git', 'node']],
    ['yok-böyle-bir-şey', []],
  ])('search %j', (searchText, expected) => {
    expect(ids(visibleTools(catalog, [], { ...base, searchText }, [], []))).toEqual(expected);
  });

  it('lower-cases by Turkish rules, unlike the default', () => {
    expect(trLower('IDE')).toBe('ıde');
    expect(trLower('İ')).toBe('i');
  });

  it('treats the search as text, not a pattern', () => {
    expect(matchesFilters({ name: 'C++', description: '', group: 'IDE' }, '', { searchText: '+', activeCategory: 'Tümü' })).toBe(true);
    expect(matchesFilters({ name: 'abc', description: '', group: 'IDE' }, '', { searchText: '.*', activeCategory: 'Tümü' })).toBe(false);
  });
});

describe('dates and times', () => {
  // One held formatter writes what toLocaleString('tr-TR') writes, in this engine's time zone.
  it.each([0, 1700000000000, 1711843199999, 1735689600000, Date.UTC(2026, 11, 18, 9, 5, 7)])('%d', (millis) => {
    expect(formatDateTime(millis)).toBe(new Date(millis).toLocaleString('tr-TR'));
  });
});

describe('categories', () => {
  it.each([
    ['Tümü', ['rider', 'ripgrep', 'python', 'dbeaver', 'git', 'node']],
    ['Backend', ['python', 'node']],
    ['Veritabanı', ['dbeaver']],
    ['Yapay zekâ', ['python']], // by its "ai" tag
    ['CLI', ['ripgrep', 'git']], // own group or "cli" tag
    ['IDE', ['rider']],
    ['Mobil', []],
  ])('%s', (activeCategory, expected) => {
    expect(ids(visibleTools(catalog, [], { ...base, activeCategory }, [], []))).toEqual(expected);
  });

  it('matches whole tag words only', () => {
    const item = { name: 'x', description: '', group: 'Web' };
    expect(matchesFilters(item, 'client cli-tools', { searchText: '', activeCategory: 'CLI' })).toBe(false);
    expect(matchesFilters(item, 'tail cli', { searchText: '', activeCategory: 'CLI' })).toBe(true);
  });
});

describe('status filter', () => {
  const detections: Detection[] = [
    { toolId: 'git', status: 'installed', version: '2.4', packageId: 'Git.Git', installations: [] },
    { toolId: 'node', status: 'unknown', version: null, packageId: null, installations: [], issue: 'WinGet başlatılamadı' },
    { toolId: 'python', status: 'not_detected', version: null, packageId: null, installations: [] },
  ];
  const updates = [{ toolId: 'python', currentVersion: '3.12', availableVersion: '3.13', packageId: 'Python.Python.3.13' }];
  it.each([
    ['all', ['rider', 'ripgrep', 'python', 'dbeaver', 'git', 'node']],
    ['installed', ['git']],
    ['not-detected', ['python']],
    ['updates', ['python']],
  ] as const)('%s (an "unknown" detection is neither installed nor not detected)', (statusFilter, expected) => {
    expect(ids(catalog.filter((t) => matchesStatusFilter(t, statusFilter, detections, updates)))).toEqual(expected);
  });
});

describe('overview and guides', () => {
  it('shows the overview tools in their own order only while nothing is filtered', () => {
    const overview = { ...base, currentView: 'overview' as const };
    expect(ids(visibleTools(catalog, ['node', 'git', 'missing'], overview, [], []))).toEqual(['node', 'git']);
    expect(ids(visibleTools(catalog, ['node', 'git'], { ...overview, activeCategory: 'CLI' }, [], []))).toEqual(['ripgrep', 'git']);
  });

  it.each([
    [{}, ['laravel', 'flutter']],
    [{ activeCategory: 'Web' }, ['laravel']],
    [{ activeCategory: 'Mobil' }, ['flutter']],
    [{ activeCategory: 'CLI' }, []],
    [{ statusFilter: 'installed' as const }, []],
    [{ searchText: 'MASAÜSTÜ' }, ['flutter']],
  ])('guides under %j', (change, expected) => {
    expect(visibleGuides(guides, { ...base, ...change }).map((g) => g.id)).toEqual(expected);
  });
});

describe('link routing', () => {
  const shared = 'https://example.org/shared-license';
  const tools = [tool('a', 'CLI', [], '', 'https://a.example.org'), tool('b', 'CLI', [], '', shared), tool('c', 'CLI', [], '', shared)];
  const repository = 'https://example.org/packages';
  it.each([
    [shared, { toolId: 'b' }], // the first tool in catalogue order with that address
    ['https://a.example.org/', { toolId: 'a' }], // a resolved address gains the root slash
    [guides[0].url, { toolId: 'laravel' }],
    [guides[1].url, { toolId: 'flutter' }],
    [repository, { toolId: null }],
    ['https://example.org/other', undefined],
    ['not a url', undefined],
  ])('%s', (href, expected) => {
    expect(catalogLinkFor(href, tools, guides, repository)).toEqual(expected);
  });
});

describe('stored values', () => {
  it.each([
    [null, 'light'],
    ['', 'light'],
    ['null', 'light'],
    ['{broken', 'light'],
    ['"purple"', 'light'],
    ['"dark"', 'dark'],
    ['"system"', 'system'],
    ['dark', 'light'], // stored without JSON quotes
  ])('theme stored as %j reads %s', (raw, expected) => {
    if (raw !== null) window.localStorage.setItem('vantora-theme', raw);
    expect(readInitialTheme()).toBe(expected);
  });

  it('falls back when storage itself fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readStoredValue('vantora-auto-check', true)).toBe(true);
  });
});

describe('core bridge', () => {
  const replacement = { packageId: 'Python.Python.3.12', version: '3.12.4' };
  const settings = { keepRunning: false, autoCheck: true, notifications: false, intervalHours: 24 };
  it.each([
    ['system_info', (b) => b.system_info(), {}],
    ['scan_tools', (b) => b.scan_tools(), {}],
    ['get_snapshot', (b) => b.get_snapshot(), {}],
    ['get_snapshot', (b) => b.get_snapshot('a1b2-7'), { since: 'a1b2-7', finishedLogs: false }],
    ['get_job_logs', (b) => b.get_job_logs(['1-0', '2-0']), { ids: ['1-0', '2-0'] }],
    ['get_update_status', (b) => b.get_update_status(), {}],
    ['check_updates', (b) => b.check_updates(), {}],
    [
      'start_operation',
      (b) =>
        b.start_operation({
          toolIds: ['git', 'node'],
          action: 'upgrade',
          agreementsAccepted: true,
          expectedVersions: { git: '2.5' },
          packageIds: { git: 'Git.Git' },
        }),
      { toolIds: ['git', 'node'], action: 'upgrade', agreementsAccepted: true, expectedVersions: { git: '2.5' }, packageIds: { git: 'Git.Git' } },
    ],
    ['cancel_remaining', (b) => b.cancel_remaining(), {}],
    ['clear_history', (b) => b.clear_history(), {}],
    ['exit_after_current', (b) => b.exit_after_current(), {}],
    ['open_catalog_link', (b) => b.open_catalog_link(null), { toolId: null }],
    ['get_package_versions', (b) => b.get_package_versions('python', 'Python.Python.3.12'), { toolId: 'python', packageId: 'Python.Python.3.12' }],
    [
      'start_version_installation',
      (b) =>
        b.start_version_installation({ toolId: 'python', packageId: 'Python.Python.3.12', version: '3.12.5', replacement, agreementsAccepted: true }),
      { toolId: 'python', packageId: 'Python.Python.3.12', version: '3.12.5', replacement, agreementsAccepted: true },
    ],
    ['get_background_settings', (b) => b.get_background_settings(), {}],
    ['set_background_settings', (b) => b.set_background_settings(settings), { settings }],
    ['test_notification', (b) => b.test_notification(), {}],
  ] as [string, (b: ReturnType<typeof createCoreBridge>) => Promise<unknown>, object][])(
    '%s sends exactly its argument keys and passes the reply and error through',
    async (cmd, send, args) => {
      const shell = new FakeShell();
      const bridge = createCoreBridge(shell);
      const reply = send(bridge);
      expect(shell.calls).toHaveLength(1);
      expect(shell.calls[0].cmd).toBe(cmd);
      expect(shell.calls[0].args).toStrictEqual(args);
      shell.calls[0].reject('Hata: olduğu gibi');
      await expect(reply).rejects.toBe('Hata: olduğu gibi');
    },
  );

  it('lets the first whole-queue read take the reply asked for before the first render', async () => {
    const shell = new FakeShell();
    startQueueRead(shell);
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([['get_snapshot', { since: '', finishedLogs: false }]]);
    const bridge = createCoreBridge(shell);
    const first = bridge.get_snapshot('');
    expect(shell.calls).toHaveLength(1);
    shell.calls[0].resolve({ jobs: [], active: false, cancelRequested: false });
    await expect(first).resolves.toMatchObject({ reset: true, jobs: [] });
    // Taken once: later reads, and reads with a revision, ask the core.
    void bridge.get_snapshot('');
    void bridge.get_snapshot('a-1');
    expect(shell.calls.map((c) => c.args)).toEqual([{ since: '', finishedLogs: false }, { since: '', finishedLogs: false }, { since: 'a-1', finishedLogs: false }]);
    // A bridge on another shell never takes it.
    const other = new FakeShell();
    startQueueRead(shell);
    void createCoreBridge(other).get_snapshot('');
    expect(other.calls).toHaveLength(1);
  });

  it('hands a failed early read to the read that takes it', async () => {
    const shell = new FakeShell();
    startQueueRead(shell);
    shell.calls[0].reject('Geçmiş verisi okunamadı: bozuk satır');
    await Promise.resolve();
    await expect(createCoreBridge(shell).get_snapshot('')).rejects.toBe('Geçmiş verisi okunamadı: bozuk satır');
  });

  it('answers in the preview without a shell', async () => {
    const bridge = createCoreBridge(null);
    expect(bridge.inShell).toBe(false);
    await expect(bridge.system_info()).resolves.toEqual({ os: 'Tarayıcı önizlemesi', arch: '—', wingetVersion: null, supported: false });
    await expect(bridge.scan_tools()).resolves.toEqual([]);
    await expect(bridge.check_updates()).resolves.toEqual([]);
    await expect(bridge.get_snapshot()).resolves.toEqual({ jobs: [], active: false, cancelRequested: false });
    await expect(bridge.get_snapshot('')).resolves.toMatchObject({ reset: true, jobs: [], active: false });
    await expect(
      bridge.start_operation({ toolIds: [], action: 'install', agreementsAccepted: true, expectedVersions: {}, packageIds: {} }),
    ).rejects.toBe(previewStartRefusal);
    await expect(bridge.get_package_versions('git', 'Git.Git')).rejects.toBe(previewVersionsRefusal);
    expect(errorText(previewStartRefusal)).toBe('İşlem başlatmak için masaüstü uygulamasını aç.');
  });

  it.each([
    ['Geçmiş kaydedilemedi: disk', 'Geçmiş kaydedilemedi: disk'],
    [new Error('ağ hatası'), 'ağ hatası'],
    [{ message: 'nesne' }, 'nesne'],
    [42, '42'],
  ])('errorText of %j', (value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});

describe('the page\'s copy of the queue', () => {
  const job = (id: string, status: string): Job => ({
    id,
    toolId: 'git',
    status,
    message: status,
    logs: [],
    createdAt: 1,
    exitCode: null,
    rebootRequired: false,
    action: 'install',
    targetVersion: null,
    packageId: null,
  });
  const held: QueueCopy = {
    snapshot: { jobs: [job('1-0', 'succeeded'), job('2-0', 'installing')], active: true, cancelRequested: false },
    revision: 'line-10',
  };
  const changes = (revision: string, jobs: HeldJob[], reset = false): SnapshotChanges => ({
    revision,
    reset,
    jobs,
    active: true,
    cancelRequested: true,
  });

  it('replaces changed jobs by id and appends new ones', () => {
    const merged = mergeQueueChanges(held, changes('line-12', [job('2-0', 'verifying'), job('2-1', 'queued')]));
    expect(merged.revision).toBe('line-12');
    expect(merged.snapshot.jobs.map((j) => `${j.id}:${j.status}`)).toEqual(['1-0:succeeded', '2-0:verifying', '2-1:queued']);
    expect(merged.snapshot.cancelRequested).toBe(true);
    expect(merged.snapshot.jobs[0]).toBe(held.snapshot.jobs[0]);
    expect(held.snapshot.jobs).toHaveLength(2);
  });

  it.each([
    ['nothing changed', null],
    ['a reply older than the copy', changes('line-9', [job('2-0', 'queued')])],
    ['a reply of the copy\'s own revision', changes('line-10', [job('2-0', 'queued')])],
    ['changes of another line', changes('other-11', [job('2-0', 'queued')])],
  ])('keeps the copy for %s', (_label, reply) => {
    expect(mergeQueueChanges(held, reply)).toBe(held);
  });

  // The first whole read comes without the finished jobs' logs; later changes bring jobs whole.
  const brief = (id: string, status: string): HeldJob => {
    const { logs: _logs, ...rest } = job(id, status);
    return rest;
  };
  const logged = (id: string, status: string, logs: string[]): Job => ({ ...job(id, status), logs });
  const briefCopy: QueueCopy = {
    snapshot: { jobs: [brief('1-0', 'succeeded'), logged('2-0', 'installing', ['a'])], active: true, cancelRequested: false },
    revision: 'line-10',
  };
  it.each([
    ['a new line of brief finished jobs replaces whole ones', held, changes('fresh-1', [brief('1-0', 'succeeded'), logged('2-0', 'installing', ['a'])], true), { '1-0': undefined, '2-0': ['a'] }],
    ['a job that ended comes whole over its live copy', briefCopy, changes('line-11', [logged('2-0', 'succeeded', ['a', 'b'])]), { '1-0': undefined, '2-0': ['a', 'b'] }],
    ['a finished job changed again comes whole over its brief copy', briefCopy, changes('line-11', [logged('1-0', 'failed', ['x'])]), { '1-0': ['x'], '2-0': ['a'] }],
    ['an older reply leaves the brief copy as it is', briefCopy, changes('line-9', [logged('1-0', 'failed', ['x'])]), { '1-0': undefined, '2-0': ['a'] }],
  ])('%s', (_label, copy, reply, logsById) => {
    const merged = mergeQueueChanges(copy, reply);
    expect(Object.fromEntries(merged.snapshot.jobs.map((j) => [j.id, j.logs]))).toEqual(logsById);
  });

  it.each([
    ['keeps what the list still shows and adds what was read for it', { a: ['1'], b: ['2'] }, { c: ['3'] }, ['b', 'c'], { b: ['2'], c: ['3'] }],
    ['drops a read log of a job no longer shown', {}, { a: ['1'], b: ['2'] }, ['b'], { b: ['2'] }],
    ['a newer read replaces the held log', { a: ['1'] }, { a: ['1', '2'] }, ['a'], { a: ['1', '2'] }],
    ['an empty list keeps nothing', { a: ['1'] }, { b: ['2'] }, [], {}],
  ])('shown logs: %s', (_label, held, read, shown, expected) => {
    const kept = keptLogs(new Map(Object.entries(held)), read, new Set(shown));
    expect(Object.fromEntries(kept)).toEqual(expected);
  });

  it('a shown job with a read log is the same object while neither changes', () => {
    const finished = brief('1-0', 'succeeded');
    const lines = ['a'];
    const first = jobWithLogs(finished, lines);
    expect(first).toEqual({ ...finished, logs: ['a'] });
    expect(jobWithLogs(finished, lines)).toBe(first);
    expect(jobWithLogs(finished, ['a'])).not.toBe(first);
    expect(jobWithLogs(finished, undefined)).toBe(finished);
    const whole = logged('2-0', 'succeeded', ['own']);
    expect(jobWithLogs(whole, ['read'])).toBe(whole);
  });

  it('takes a new line whole, from any copy', () => {
    for (const copy of [held, emptyQueueCopy]) {
      const merged = mergeQueueChanges(copy, changes('fresh-1', [job('9-0', 'queued')], true));
      expect(merged).toEqual({ snapshot: { jobs: [job('9-0', 'queued')], active: true, cancelRequested: true }, revision: 'fresh-1' });
    }
  });
});
