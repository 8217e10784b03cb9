import type { ShellApi } from './shell';
import type {
  Detection,
  JobAction,
  Settings,
  Snapshot,
  SnapshotChanges,
  SystemInfo,
  UpdateRecord,
  UpdateStatus,
  VersionReplacement,
} from './types';

export interface StartOperationArgs {
  toolIds: string[];
  action: JobAction;
  agreementsAccepted: boolean;
  expectedVersions: Record<string, string>;
  packageIds: Record<string, string>;
}

export interface StartVersionInstallationArgs {
  toolId: string;
  packageId: string;
  version: string;
  replacement: VersionReplacement | null;
  agreementsAccepted: boolean;
}

// The page's only road to the core: one function per command, named after it.
export interface CoreBridge {
  inShell: boolean;
  system_info(): Promise<SystemInfo>;
  scan_tools(): Promise<Detection[]>;
  // Without a revision the whole queue; with the revision the page holds ('' for none) only what changed,
  // and a whole queue of a new line without its finished jobs' logs.
  get_snapshot(): Promise<Snapshot>;
  get_snapshot(since: string): Promise<SnapshotChanges | null>;
  // The logs of the jobs with these ids (at most 200), by id; a job no longer in the queue is left out.
  get_job_logs(ids: string[]): Promise<Record<string, string[]>>;
  get_update_status(): Promise<UpdateStatus>;
  check_updates(): Promise<UpdateRecord[]>;
  start_operation(args: StartOperationArgs): Promise<null>;
  cancel_remaining(): Promise<null>;
  clear_history(): Promise<null>;
  exit_after_current(): Promise<null>;
  open_catalog_link(toolId: string | null): Promise<null>;
  get_package_versions(toolId: string, packageId: string): Promise<string[]>;
  start_version_installation(args: StartVersionInstallationArgs): Promise<null>;
  get_background_settings(): Promise<Settings>;
  set_background_settings(settings: Settings): Promise<Settings>;
  test_notification(): Promise<null>;
}

export const previewSystemInfo: SystemInfo = {
  os: 'Tarayıcı önizlemesi',
  arch: '—',
  wingetVersion: null,
  supported: false,
};

export const previewStartRefusal = 'İşlem başlatmak için masaüstü uygulamasını aç.';
export const previewVersionsRefusal = 'Sürüm listesi masaüstü uygulamasında WinGet kaynağından alınır.';

// The page's reads of the queue: from the revision it holds, finished jobs' logs left out.
function polledQueue(since: string) {
  return { since, finishedLogs: false };
}

// Whole-queue reads asked for before the page's first render, by shell.
const earlyQueueReads = new WeakMap<ShellApi, Promise<unknown>>();

// Asks for the whole queue at once (the page's entry calls it before rendering): for a long history the
// reply takes a while to build and to reach the page, and it can do so while the page renders. The first
// read of the whole queue ('' as the revision) through a bridge on this shell takes that reply instead
// of asking again; later reads ask afresh.
export function startQueueRead(shell: ShellApi): void {
  const read = shell.invoke('get_snapshot', polledQueue(''));
  // A failure reaches the read that takes the reply; until then it is not an unhandled one.
  read.catch(() => undefined);
  earlyQueueReads.set(shell, read);
}

function takeEarlyQueueRead(shell: ShellApi): Promise<unknown> | undefined {
  const read = earlyQueueReads.get(shell);
  earlyQueueReads.delete(shell);
  return read;
}

export function createCoreBridge(shell: ShellApi | null): CoreBridge {
  if (shell) {
    const call = <T>(cmd: string, args: Record<string, unknown> = {}) => shell.invoke(cmd, args) as Promise<T>;
    return {
      inShell: true,
      system_info: () => call('system_info'),
      scan_tools: () => call('scan_tools'),
      get_snapshot: ((since?: string) => {
        if (since === undefined) return call('get_snapshot');
        const early = since === '' ? takeEarlyQueueRead(shell) : undefined;
        return early ?? call('get_snapshot', polledQueue(since));
      }) as CoreBridge['get_snapshot'],
      get_job_logs: (ids) => call('get_job_logs', { ids }),
      get_update_status: () => call('get_update_status'),
      check_updates: () => call('check_updates'),
      start_operation: ({ toolIds, action, agreementsAccepted, expectedVersions, packageIds }) =>
        call('start_operation', { toolIds, action, agreementsAccepted, expectedVersions, packageIds }),
      cancel_remaining: () => call('cancel_remaining'),
      clear_history: () => call('clear_history'),
      exit_after_current: () => call('exit_after_current'),
      open_catalog_link: (toolId) => call('open_catalog_link', { toolId }),
      get_package_versions: (toolId, packageId) => call('get_package_versions', { toolId, packageId }),
      start_version_installation: ({ toolId, packageId, version, replacement, agreementsAccepted }) =>
        call('start_version_installation', { toolId, packageId, version, replacement, agreementsAccepted }),
      get_background_settings: () => call('get_background_settings'),
      set_background_settings: (settings) => call('set_background_settings', { settings }),
      test_notification: () => call('test_notification'),
    };
  }
  // Outside the shell the page answers what it can itself; the rest is never called there.
  const outsideShell = (cmd: string) => () =>
    Promise.reject(new Error(`${cmd} yalnızca masaüstü uygulamasında çalışır.`));
  return {
    inShell: false,
    system_info: () => Promise.resolve({ ...previewSystemInfo }),
    scan_tools: () => Promise.resolve([]),
    get_snapshot: ((since?: string) =>
      Promise.resolve(
        since === undefined
          ? { jobs: [], active: false, cancelRequested: false }
          : { revision: 'preview-1', reset: true, jobs: [], active: false, cancelRequested: false },
      )) as CoreBridge['get_snapshot'],
    get_job_logs: () => Promise.resolve({}),
    get_update_status: outsideShell('get_update_status'),
    check_updates: () => Promise.resolve([]),
    start_operation: () => Promise.reject(previewStartRefusal),
    cancel_remaining: outsideShell('cancel_remaining'),
    clear_history: outsideShell('clear_history'),
    exit_after_current: outsideShell('exit_after_current'),
    open_catalog_link: outsideShell('open_catalog_link'),
    get_package_versions: () => Promise.reject(previewVersionsRefusal),
    start_version_installation: outsideShell('start_version_installation'),
    get_background_settings: outsideShell('get_background_settings'),
    set_background_settings: outsideShell('set_background_settings'),
    test_notification: outsideShell('test_notification'),
  };
}
