import { act } from '@testing-library/react';
import { vi } from 'vitest';
import { pollIntervalMs } from '../src/App';
import type { Detection, Job, Snapshot, UpdateRecord } from '../src/lib/types';
import { answeringShell, quietStatus, type FakeShell } from './fakeShell';
import { model, renderApp, settle } from './probe';

export function job(id: string, toolId: string, status: string, extra: Partial<Job> = {}): Job {
  return {
    id,
    toolId,
    status,
    message: `${toolId} ${status}`,
    logs: [],
    createdAt: Date.UTC(2026, 0, 2, 9, 30),
    exitCode: null,
    rebootRequired: false,
    action: 'install',
    targetVersion: null,
    packageId: null,
    dependsOn: null,
    ...extra,
  };
}

export interface Scene {
  snapshot?: Snapshot;
  updates?: UpdateRecord[];
  checkedAt?: number | null;
  checking?: boolean;
  detections?: Detection[];
}

// A shell that answers every start-up and poll call with the given machine state.
export function sceneShell(scene: Scene = {}): FakeShell {
  const shell = answeringShell()
    .reply('get_update_status', () => ({
      ...quietStatus,
      updates: scene.updates ?? [],
      checkedAt: scene.checkedAt ?? null,
      checking: scene.checking ?? false,
    }))
    .reply('scan_tools', () => scene.detections ?? []);
  if (scene.snapshot) {
    const snapshot = scene.snapshot;
    shell.reply('get_snapshot', () => snapshot);
  }
  return shell;
}

export async function renderScene(shell: FakeShell): Promise<FakeShell> {
  renderApp(shell);
  await settle();
  return shell;
}

export async function tick(ms = pollIntervalMs): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export { model, settle };
