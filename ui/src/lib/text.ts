import type { Job } from './types';

// Search compares texts the way a Turkish reader does: "I" lower-cases to "ı", "İ" to "i".
export function trLower(text: string): string {
  return text.toLocaleLowerCase('tr-TR');
}

// Commands reject with their plain error text; anything else thrown still shows as text.
export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === 'object' && value !== null && 'message' in value) {
    const message = (value as { message: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(value);
}

export function isJobRunning(job: Pick<Job, 'status'>): boolean {
  return job.status === 'prechecking' || job.status === 'installing' || job.status === 'verifying';
}
