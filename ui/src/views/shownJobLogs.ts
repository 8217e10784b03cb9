import { useEffect, useRef, useState } from 'react';
import type { CoreBridge } from '../lib/coreBridge';
import type { HeldJob } from '../lib/types';

type LogsById = ReadonlyMap<string, string[]>;

// The shown jobs with the logs read for them: the same object for the same job and log, so a job card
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

// The logs the page's copy lacks for the jobs of a list (finished jobs of the first whole read), kept
// only for the jobs the list holds now: ids no longer shown are dropped with the next read.
export function keptLogs(held: LogsById, read: Record<string, string[]>, shownIds: ReadonlySet<string>): LogsById {
  const next = new Map<string, string[]>();
  for (const [id, logs] of held) if (shownIds.has(id)) next.set(id, logs);
  for (const [id, logs] of Object.entries(read)) if (shownIds.has(id)) next.set(id, logs);
  return next;
}

// The shown history page's jobs, each with its log: the page's copy holds finished jobs without their
// logs, so the logs of a page are read once it is shown. A failed read is reported and leaves those logs
// empty; the next showing of the page reads them again.
export function useShownJobLogs(
  bridge: Pick<CoreBridge, 'get_job_logs'>,
  jobs: HeldJob[],
  reportFailure: (error: unknown) => void,
): HeldJob[] {
  const [logs, setLogs] = useState<LogsById>(() => new Map());
  const shownIds = useRef<ReadonlySet<string>>(new Set());
  shownIds.current = new Set(jobs.map((job) => job.id));
  const missing = jobs.filter((job) => job.logs === undefined && !logs.has(job.id)).map((job) => job.id);
  const missingKey = missing.join('\n');
  const report = useRef(reportFailure);
  report.current = reportFailure;
  useEffect(() => {
    if (missingKey === '') return;
    let live = true;
    bridge.get_job_logs(missingKey.split('\n')).then(
      (read) => {
        if (live) setLogs((held) => keptLogs(held, read, shownIds.current));
      },
      (error: unknown) => {
        if (live) report.current(error);
      },
    );
    return () => {
      live = false;
    };
  }, [bridge, missingKey]);
  return jobs.map((job) => jobWithLogs(job, logs.get(job.id)));
}
