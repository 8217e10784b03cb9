import { isJobRunning } from './text';
import type { HeldJob, Job, JobAction } from './types';

// How a job looks follows from its status alone.
export type JobGroup = 'running' | 'complete' | 'failed' | 'waiting';

export function jobGroup(job: Pick<Job, 'status'>): JobGroup {
  if (isJobRunning(job)) return 'running';
  if (job.status === 'succeeded' || job.status === 'skipped') return 'complete';
  if (job.status === 'failed' || job.status === 'needs_attention') return 'failed';
  return 'waiting';
}

export function jobAction(job: Pick<Job, 'action'>): JobAction {
  return job.action ?? 'install';
}

export function canRetry(job: Pick<Job, 'status'>, queueActive: boolean): boolean {
  return !queueActive && (job.status === 'failed' || job.status === 'needs_attention' || job.status === 'cancelled');
}

// A failed pinned-version step goes back to the version picker; anything else reopens a plan.
export type RetryTarget =
  | { kind: 'version'; toolId: string; packageId: string | undefined; version: string }
  | { kind: 'plan'; toolId: string; action: JobAction; packageIds: Record<string, string> };

export function retryTarget(job: Pick<Job, 'toolId' | 'action' | 'targetVersion' | 'packageId'>): RetryTarget {
  const action = jobAction(job);
  if (job.targetVersion && action === 'install') {
    return { kind: 'version', toolId: job.toolId, packageId: job.packageId ?? undefined, version: job.targetVersion };
  }
  return { kind: 'plan', toolId: job.toolId, action, packageIds: job.packageId ? { [job.toolId]: job.packageId } : {} };
}

export function jobLogText(job: Pick<Job, 'logs' | 'exitCode'>): string {
  const lines = job.logs.length > 0 ? [job.logs.join('\n')] : ['Henüz günlük yok.'];
  if (job.exitCode !== null && job.exitCode !== undefined) lines.push(`Çıkış kodu: ${job.exitCode}`);
  return lines.join('\n');
}

// The text of toLocaleString('tr-TR'), from one formatter: toLocaleString builds a new one on every call,
// which took 4-7 ms each time a history page of fifty jobs was drawn.
const dateTimeFormat = new Intl.DateTimeFormat('tr-TR', {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
});

export function formatDateTime(millis: number): string {
  return dateTimeFormat.format(millis);
}

// A job with the log read for it: the same object for the same job and log, so a job card
// that compares its job draws again only when what it shows changed.
const withLogs = new WeakMap<HeldJob, { logs: string[]; job: HeldJob }>();

export function jobWithLogs(job: HeldJob, logs: string[] | undefined): HeldJob {
  if (job.logs !== undefined || logs === undefined) return job;
  const known = withLogs.get(job);
  if (known && known.logs === logs) return known.job;
  const joined = { ...job, logs };
  withLogs.set(job, { logs, job: joined });
  return joined;
}
