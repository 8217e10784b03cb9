import { CircleAlert, CircleCheck, Clock3, LoaderCircle, RefreshCw, Terminal } from 'lucide-react';
import { memo, useLayoutEffect, useRef } from 'react';
import { useApp, type AppModel } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { findTool } from '../lib/catalog';
import {
  canRetry,
  formatDateTime,
  jobAction,
  jobGroup,
  jobLogText,
  jobWithLogs,
  retryTarget,
  type JobGroup,
} from '../lib/jobs';
import { actionLabels, jobStatusLabels } from '../lib/tables';
import type { HeldJob, JobStatus } from '../lib/types';
import './jobs.css';

const trackModifier: Record<JobGroup, string> = {
  running: 'indeterminate',
  complete: 'complete',
  failed: '',
  waiting: '',
};

function StatusIcon({ group }: { group: JobGroup }) {
  switch (group) {
    case 'running':
      return <LoaderCircle className="job-status-icon spin" size={19} aria-hidden="true" data-icon="loader-circle" />;
    case 'complete':
      return <CircleCheck className="job-status-icon success-text" size={19} aria-hidden="true" data-icon="circle-check" />;
    case 'failed':
      return <CircleAlert className="job-status-icon error-text" size={19} aria-hidden="true" data-icon="circle-alert" />;
    default:
      return <Clock3 className="job-status-icon" size={19} aria-hidden="true" data-icon="clock-3" />;
  }
}

// A finished job's log is read when its history page is shown; until it has come the log stays empty.
// A running job's log only grows, so the lines a poll brings are added after those already drawn: the
// webview then lays out and paints just them, where drawing the whole log again took longer than a frame
// once it ran to a few hundred lines. A text that does not go on from the drawn one replaces it.
function JobLog({ job }: { job: HeldJob }) {
  const { logs } = job;
  const text = logs === undefined ? '' : jobLogText({ logs, exitCode: job.exitCode });
  const log = useRef<HTMLPreElement>(null);
  const drawn = useRef('');
  useLayoutEffect(() => {
    const pre = log.current;
    if (!pre || text === drawn.current) return;
    if (drawn.current !== '' && text.startsWith(drawn.current)) pre.append(text.slice(drawn.current.length));
    else pre.textContent = text;
    drawn.current = text;
  }, [text]);
  return <pre ref={log} className="job-log" aria-busy={logs === undefined ? 'true' : undefined} />;
}

export const cancelPendingMessage = 'İptal edilecek: devam eden adım bitince bu adım başlatılmayacak.';

export interface JobItemProps {
  job: HeldJob;
  compact?: boolean;
  // The log read for a finished job whose log the page's copy lacks.
  readLog?: string[];
}

export function JobItem({ job, compact = false, readLog }: JobItemProps) {
  const app = useApp();
  const { active, cancelRequested } = app.snapshot;
  // The core cancels the waiting steps only when the running one ends; until then their own message
  // would still promise that they run.
  const cancelPending = job.status === 'queued' && active && cancelRequested;
  const logOpen = app.expandedLogJobId === job.id;
  return (
    <JobCard
      job={logOpen ? jobWithLogs(job, readLog) : job}
      compact={compact}
      logOpen={logOpen}
      retryable={canRetry(job, active)}
      cancelPending={cancelPending}
      setExpandedLogJobId={app.setExpandedLogJobId}
      openPlan={app.openPlan}
      openVersionPicker={app.openVersionPicker}
    />
  );
}

interface JobCardProps extends Required<Omit<JobItemProps, 'readLog'>> {
  logOpen: boolean;
  retryable: boolean;
  cancelPending: boolean;
  setExpandedLogJobId: AppModel['setExpandedLogJobId'];
  openPlan: AppModel['openPlan'];
  openVersionPicker: AppModel['openVersionPicker'];
}

// A job as drawn, again only when something it shows has changed: a poll that brings one changed job of
// a page of fifty redraws that one, and a plan's start or end only the jobs whose retry it changes,
// which keeps the page answering while a log streams.
const JobCard = memo(function JobCard({
  job,
  compact,
  logOpen,
  retryable,
  cancelPending,
  setExpandedLogJobId,
  openPlan,
  openVersionPicker,
}: JobCardProps) {
  const tool = findTool(job.toolId);
  const group = jobGroup(job);
  const statusLabel = jobStatusLabels[job.status as JobStatus] ?? job.status;
  const message = cancelPending ? cancelPendingMessage : job.message;

  const retry = () => {
    const target = retryTarget(job);
    if (target.kind === 'version' && tool) openVersionPicker(tool, target.packageId, target.version);
    else if (target.kind === 'plan') openPlan([target.toolId], target.action, target.packageIds);
    else openPlan([job.toolId], 'install', job.packageId ? { [job.toolId]: job.packageId } : {});
  };

  return (
    <article className={compact ? 'job-item compact' : 'job-item'} data-job-id={job.id}>
      <div className="job-top">
        <BrandIcon id={job.toolId} small />
        <div className="job-title">
          <strong>{tool ? tool.name : job.toolId}</strong>
          <span>
            {actionLabels[jobAction(job)]} · {statusLabel}
          </span>
        </div>
        <StatusIcon group={group} />
      </div>
      <div className={['progress-track', trackModifier[group]].filter(Boolean).join(' ')}>
        <span className="progress-bar" />
      </div>
      {compact ? null : (
        <>
          <p className="job-message">{message}</p>
          {job.rebootRequired ? <p className="reboot-note">Yeniden başlatma gerekiyor.</p> : null}
          <div className="job-actions">
            <time dateTime={new Date(job.createdAt).toISOString()}>{formatDateTime(job.createdAt)}</time>
            <button
              type="button"
              className="inline-link"
              aria-expanded={logOpen}
              onClick={() => setExpandedLogJobId((open) => (open === job.id ? null : job.id))}
            >
              <Terminal size={14} aria-hidden="true" />
              {logOpen ? 'Günlüğü gizle' : 'Günlüğü göster'}
            </button>
            {retryable ? (
              <button type="button" className="inline-link" onClick={retry}>
                <RefreshCw size={14} aria-hidden="true" />
                Yeniden dene
              </button>
            ) : null}
          </div>
          {logOpen ? <JobLog job={job} /> : null}
        </>
      )}
    </article>
  );
});
