import { isJobRunning } from './text';
import type { Job, JobAction } from './types';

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

export function formatDateTime(millis: number): string {
  return new Date(millis).toLocaleString('tr-TR');
}
