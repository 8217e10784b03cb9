import type { AppUpdateState } from '../update/useAppUpdate';

export interface AppUpdateCardProps {
  state: AppUpdateState;
  blocked: boolean;
}

// Offers the restart once a new release is downloaded; nothing shows before that.
export function AppUpdateCard({ state }: AppUpdateCardProps) {
  if (state.phase !== 'ready' && state.phase !== 'installing') return null;
  return (
    <div className="app-update-card" role="status">
      <strong>Vantora v{state.nextVersion} hazır</strong>
    </div>
  );
}
