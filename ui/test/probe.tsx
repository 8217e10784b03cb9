import { act, render } from '@testing-library/react';
import { App } from '../src/App';
import type { AppModel } from '../src/app/AppContext';
import type { ShellApi } from '../src/lib/shell';
import { probe } from './probeState';

export function model(): AppModel {
  if (!probe.model) throw new Error('App model not captured');
  return probe.model;
}

// Lets pending promise callbacks and the renders they cause run.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

export function renderApp(shell: ShellApi | null) {
  if (shell) window.__VANTORA__ = shell;
  return render(<App shell={shell} />);
}
