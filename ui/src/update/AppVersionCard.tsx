import { RefreshCw } from 'lucide-react';
import type { AppUpdatePhase, AppUpdateState } from './useAppUpdate';

export interface AppVersionCardProps {
  state: AppUpdateState;
  // An operation runs: restarting now would cut it off.
  blocked: boolean;
  inShell: boolean;
}

export function appUpdatePhaseText(state: Pick<AppUpdateState, 'phase' | 'nextVersion' | 'progress' | 'message'>): string {
  switch (state.phase) {
    case 'checking':
      return 'Yeni sürüm denetleniyor...';
    case 'downloading':
      return `v${state.nextVersion ?? ''} indiriliyor · %${state.progress ?? 0}`;
    case 'ready':
      return `v${state.nextVersion ?? ''} indirildi. Yeniden başlatınca kurulur.`;
    case 'installing':
      return 'Güncelleme kuruluyor...';
    case 'current':
      return 'Vantora güncel.';
    case 'error':
      return `Güncelleme denetlenemedi: ${state.message}`;
    default:
      return 'Yeni Vantora sürümleri açılışta ve 6 saatte bir otomatik denetlenir.';
  }
}

const busyPhases: AppUpdatePhase[] = ['checking', 'downloading', 'installing'];

export function AppVersionCard({ state, blocked, inShell }: AppVersionCardProps) {
  const busy = busyPhases.includes(state.phase);
  return (
    <section className="settings-card" aria-labelledby="app-version-title">
      <h2 id="app-version-title">Vantora sürümü</h2>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>v{state.version}</strong>
          <p className={state.phase === 'error' ? 'error-text' : undefined}>{appUpdatePhaseText(state)}</p>
        </div>
        {state.phase === 'ready' ? (
          <button type="button" className="button primary" disabled={blocked} onClick={state.install}>
            <RefreshCw size={16} aria-hidden="true" />
            Yeniden başlat
          </button>
        ) : (
          <button type="button" className="button secondary" disabled={!inShell || busy} onClick={state.checkNow}>
            <RefreshCw size={16} className={busy ? 'spin' : undefined} aria-hidden="true" />
            Güncellemeleri denetle
          </button>
        )}
      </div>
    </section>
  );
}
