// JSON forms of the core's records, as the page reads them.

export type JobAction = 'install' | 'upgrade' | 'uninstall';

export type JobStatus =
  | 'queued'
  | 'prechecking'
  | 'installing'
  | 'verifying'
  | 'succeeded'
  | 'failed'
  | 'cancelled'
  | 'skipped'
  | 'needs_attention';

export interface Job {
  id: string;
  toolId: string;
  status: JobStatus | string;
  message: string;
  logs: string[];
  createdAt: number;
  exitCode: number | null;
  rebootRequired: boolean;
  action: JobAction | null;
  targetVersion: string | null;
  packageId: string | null;
  dependsOn?: string | null;
}

export interface Snapshot {
  jobs: Job[];
  active: boolean;
  cancelRequested: boolean;
}

// A job as the page holds it. The page reads the whole queue without the finished jobs' logs (a long
// history is mostly logs) and reads a job's log when it shows that job (`get_job_logs`); a job that
// changed after the page's first read comes whole.
export type HeldJob = Omit<Job, 'logs'> & { logs?: string[] };

export interface HeldSnapshot {
  jobs: HeldJob[];
  active: boolean;
  cancelRequested: boolean;
}

// The reply of `get_snapshot` asked with the revision the page holds (null: nothing changed). With
// `reset`, `jobs` is the whole queue of a new line, finished jobs without their logs; without it, only
// the jobs changed or added since, whole.
export interface SnapshotChanges {
  revision: string;
  reset: boolean;
  jobs: HeldJob[];
  active: boolean;
  cancelRequested: boolean;
}

export interface UpdateRecord {
  toolId: string;
  currentVersion: string;
  availableVersion: string;
  packageId: string;
}

export interface UpdateStatus {
  updates?: UpdateRecord[] | null;
  checkedAt?: number | null;
  checking: boolean;
  error?: string | null;
  notificationError?: string | null;
}

export interface Installation {
  packageId: string | null;
  version: string | null;
  method: string;
  active: boolean;
}

export type DetectionStatus = 'installed' | 'not_detected' | 'unknown';

export interface Detection {
  toolId: string;
  status: DetectionStatus | string;
  version: string | null;
  packageId: string | null;
  installations: Installation[];
  issue?: string | null;
}

export interface SystemInfo {
  os: string;
  arch: string;
  wingetVersion: string | null;
  supported: boolean;
}

export interface Settings {
  keepRunning: boolean;
  autoCheck: boolean;
  notifications: boolean;
  intervalHours: number;
}

export interface VersionReplacement {
  packageId: string;
  version: string;
}

export interface PackageChannel {
  packageId: string;
  label: string;
}

// One catalogue entry as the page reads it (the core reads only some of these members).
export interface Tool {
  id: string;
  name: string;
  shortName: string;
  description: string;
  category: string;
  publisher: string;
  packageId: string;
  licenseUrl: string;
  color: string;
  tags: string[];
  featured?: boolean;
  group: string;
  packageAliases: PackageChannel[];
  channelLabel: string;
}

export interface Guide {
  id: string;
  name: string;
  description: string;
  group: string;
  url: string;
  note: string;
}

export type ViewId = 'overview' | 'profiles' | 'catalog' | 'installations' | 'updates' | 'settings';

export type ThemeChoice = 'light' | 'dark' | 'system';

export type StatusFilter = 'all' | 'installed' | 'not-detected' | 'updates';

// The plan under review.
export interface PlanRequest {
  ids: string[];
  action: JobAction;
  targetVersions: Record<string, string>;
  packageIds: Record<string, string>;
}

export interface VersionPickerRequest {
  tool: Tool;
  packageId?: string;
  version?: string;
}

export interface Profile {
  id: string;
  name: string;
  description: string;
  icon: string;
  color: string;
  group: string;
  highlights: string[];
  toolIds: string[];
  featured?: boolean;
}
