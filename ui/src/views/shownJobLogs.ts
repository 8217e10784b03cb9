import { useEffect, useRef, useState } from 'react';
import type { CoreBridge } from '../lib/coreBridge';
import type { HeldJob } from '../lib/types';

export type LogsById = ReadonlyMap<string, string[]>;

// The logs the page's copy lacks for the jobs of a list (finished jobs of the first whole read), kept
// only for the jobs the list holds now: ids no longer shown are dropped with the next read.
export function keptLogs(held: LogsById, read: Record<string, string[]>, shownIds: ReadonlySet<string>): LogsById {
  const next = new Map<string, string[]>();
  for (const [id, logs] of held) if (shownIds.has(id)) next.set(id, logs);
  for (const [id, logs] of Object.entries(read)) if (shownIds.has(id)) next.set(id, logs);
  return next;
}

// The logs read for the shown history page's jobs, by job id: the page's copy holds finished jobs without
// their logs, so the logs of a page are read once it is shown. A job card takes its log only while the log
// is unfolded, so the read does not draw the folded cards again. A failed read is reported and leaves those
// logs empty; the next showing of the page reads them again.
export function useShownJobLogs(
  bridge: Pick<CoreBridge, 'get_job_logs'>,
  jobs: HeldJob[],
  reportFailure: (error: unknown) => void,
): LogsById {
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
  return logs;
}
