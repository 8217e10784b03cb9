import type { ShellApi, Unlisten } from '../src/lib/shell';

export interface PendingCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
  settled: boolean;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// A test answers `get_snapshot` with the whole queue; asked with a revision, the core sends that queue as
// a new line, as it does for a revision it does not know. Replies already in that form pass unchanged.
let fakeLines = 0;
function asSnapshotReply(args: Record<string, unknown> | undefined, value: unknown): unknown {
  if (args?.since === undefined || value === null || typeof value !== 'object' || 'revision' in value) return value;
  fakeLines += 1;
  return { revision: `fake${fakeLines}-1`, reset: true, ...(value as object) };
}

// An automatic reply of `hold` leaves the call for the test to answer.
export const hold = Symbol('hold');

type Responder = (args: Record<string, unknown> | undefined) => unknown;

// A stand-in for the shell's script interface: every call waits until the test answers it,
// unless an automatic reply is set for its command.
export class FakeShell implements ShellApi {
  calls: PendingCall[] = [];
  private handlers = new Map<string, Set<(payload: unknown) => void>>();
  private auto = new Map<string, Responder>();

  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const call: PendingCall = {
        cmd,
        args,
        settled: false,
        resolve: (value) => {
          call.settled = true;
          resolve(cmd === 'get_snapshot' ? asSnapshotReply(args, value) : value);
        },
        reject: (error) => {
          call.settled = true;
          reject(error);
        },
      };
      this.calls.push(call);
      const responder = this.auto.get(cmd);
      if (responder) {
        try {
          const value = responder(args);
          if (value !== hold) call.resolve(value);
        } catch (error) {
          call.reject(error);
        }
      }
    });
  }

  listen(event: string, handler: (payload: unknown) => void): Unlisten {
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return () => set.delete(handler);
  }

  // Answers every future call of a command at once (throwing makes it reject).
  reply(cmd: string, responder: Responder): this {
    this.auto.set(cmd, responder);
    return this;
  }

  emit(event: string, payload?: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  callsOf(cmd: string): PendingCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  pending(cmd: string): PendingCall[] {
    return this.callsOf(cmd).filter((c) => !c.settled);
  }

  // Settles the oldest unanswered call of a command.
  resolveNext(cmd: string, value: unknown): void {
    const call = this.pending(cmd)[0];
    if (!call) throw new Error(`no pending ${cmd}`);
    call.resolve(value);
  }

  rejectNext(cmd: string, error: unknown): void {
    const call = this.pending(cmd)[0];
    if (!call) throw new Error(`no pending ${cmd}`);
    call.reject(error);
  }
}

export const idleSnapshot = { jobs: [], active: false, cancelRequested: false };
export const runningSnapshot = { jobs: [], active: true, cancelRequested: false };
export const quietStatus = { updates: [], checkedAt: null, checking: false, error: null, notificationError: null };
export const supportedSystem = { os: 'Windows 11 Pro 24H2', arch: 'x64', wingetVersion: 'v1.9.25200', supported: true };
export const defaultSettings = { keepRunning: true, autoCheck: true, notifications: true, intervalHours: 6 };

export function update(toolId: string, availableVersion = '2.0.0') {
  return { toolId, currentVersion: '1.0.0', availableVersion, packageId: `Pkg.${toolId}` };
}

// A shell whose start-up and poll calls answer at once with an idle machine.
export function answeringShell(): FakeShell {
  return new FakeShell()
    .reply('system_info', () => supportedSystem)
    .reply('scan_tools', () => [])
    .reply('get_background_settings', () => defaultSettings)
    .reply('get_snapshot', () => idleSnapshot)
    .reply('get_update_status', () => quietStatus);
}
