import { act } from '@testing-library/react';
import type { Detection, UpdateRecord } from '../src/lib/types';
import { answeringShell, quietStatus, type FakeShell } from './fakeShell';
import { model, renderApp, settle } from './probe';

export function installed(toolId: string, version: string | null = '1.0.0', extra: Partial<Detection> = {}): Detection {
  return { toolId, status: 'installed', version, packageId: `Pkg.${toolId}`, installations: [], ...extra };
}

export function notDetected(toolId: string): Detection {
  return { toolId, status: 'not_detected', version: null, packageId: null, installations: [] };
}

export function unknown(toolId: string): Detection {
  return { toolId, status: 'unknown', version: null, packageId: null, installations: [], issue: 'WinGet yok' };
}

export interface MachineState {
  detections?: Detection[];
  updates?: UpdateRecord[];
  active?: boolean;
}

// Starts the App inside a fake shell whose scan and polls describe the given machine.
export async function startApp(state: MachineState = {}): Promise<FakeShell> {
  const shell = answeringShell()
    .reply('scan_tools', () => state.detections ?? [])
    .reply('get_snapshot', () => ({ jobs: [], active: state.active ?? false, cancelRequested: false }))
    .reply('get_update_status', () => ({ ...quietStatus, updates: state.updates ?? [] }));
  renderApp(shell);
  await settle();
  return shell;
}

export function goTo(view: Parameters<ReturnType<typeof model>['navigateTo']>[0]) {
  act(() => model().navigateTo(view));
}
