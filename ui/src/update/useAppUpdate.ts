// The application's own self-update state. The frame reads it; the settings card drives it.
export type AppUpdatePhase = 'idle' | 'checking' | 'current' | 'downloading' | 'ready' | 'installing' | 'error';

export interface AppUpdateState {
  version: string;
  phase: AppUpdatePhase;
  nextVersion: string | null;
  progress: number | null;
  message: string;
  checkNow(): void;
  install(): void;
}

export const bundledVersion = '0.1.0';

// Until the self-update flow is wired to the shell's updater the page reports its own version and stays idle.
export function useAppUpdate(): AppUpdateState {
  return {
    version: bundledVersion,
    phase: 'idle',
    nextVersion: null,
    progress: null,
    message: '',
    checkNow: () => {},
    install: () => {},
  };
}
