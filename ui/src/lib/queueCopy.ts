import type { HeldJob, HeldSnapshot, SnapshotChanges } from './types';

// The page's copy of the queue and the revision it was last brought up to ('' before the first reply).
export interface QueueCopy {
  snapshot: HeldSnapshot;
  revision: string;
}

export const emptyQueueCopy: QueueCopy = {
  snapshot: { jobs: [], active: false, cancelRequested: false },
  revision: '',
};

// A revision is "<line>-<number>"; numbers grow within a line.
function splitRevision(revision: string): { line: string; number: number } | null {
  const dash = revision.lastIndexOf('-');
  if (dash < 0) return null;
  const number = Number(revision.slice(dash + 1));
  return Number.isSafeInteger(number) ? { line: revision.slice(0, dash), number } : null;
}

// Where a job sits in the list: the changing jobs are the newest, so the search runs from the end.
function indexOfJob(jobs: HeldJob[], id: string): number {
  for (let index = jobs.length - 1; index >= 0; index -= 1) if (jobs[index].id === id) return index;
  return -1;
}

// Brings the copy up to a reply. A reset replaces it (its finished jobs come without their logs); changes
// of its own line replace jobs by id, whole, and append new ones; a reply of the same line that is not newer, or changes of another line, leave it as
// it is (the next poll asks again from the copy's revision).
export function mergeQueueChanges(copy: QueueCopy, changes: SnapshotChanges | null): QueueCopy {
  if (changes === null) return copy;
  const flags = { active: changes.active, cancelRequested: changes.cancelRequested };
  if (changes.reset) return { snapshot: { jobs: changes.jobs, ...flags }, revision: changes.revision };
  const held = splitRevision(copy.revision);
  const given = splitRevision(changes.revision);
  if (held === null || given === null || held.line !== given.line || given.number <= held.number) return copy;
  const jobs = copy.snapshot.jobs.slice();
  for (const job of changes.jobs) {
    const index = indexOfJob(jobs, job.id);
    if (index >= 0) jobs[index] = job;
    else jobs.push(job);
  }
  return { snapshot: { jobs, ...flags }, revision: changes.revision };
}
