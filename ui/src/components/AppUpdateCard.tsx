import { Download, LoaderCircle, RefreshCw, X } from 'lucide-react';
import { useState } from 'react';
import type { AppUpdateState } from '../update/useAppUpdate';
import './AppUpdateCard.css';

export interface AppUpdateCardProps {
  state: AppUpdateState;
  blocked: boolean;
}

// Offers the restart once a new release is downloaded. "Daha sonra" hides it for the rest of the page's life.
export function AppUpdateCard({ state, blocked }: AppUpdateCardProps) {
  const [dismissed, setDismissed] = useState(false);
  if (dismissed || (state.phase !== 'ready' && state.phase !== 'installing')) return null;
  const installing = state.phase === 'installing';
  return (
    <div className="app-update-card" role="status">
      <span className="app-update-tile" aria-hidden="true">
        <Download size={18} />
      </span>
      <div className="app-update-body">
        <strong>Vantora v{state.nextVersion} hazır</strong>
        <p>
          {blocked
            ? 'Devam eden işlemler bitince yeniden başlatabilirsin.'
            : 'Güncellemek için uygulamayı yeniden başlat.'}
        </p>
        <button type="button" className="button primary" disabled={blocked || installing} onClick={state.install}>
          {installing ? (
            <LoaderCircle size={16} className="spin" aria-hidden="true" />
          ) : (
            <RefreshCw size={16} aria-hidden="true" />
          )}
          Yeniden başlat
        </button>
      </div>
      <button type="button" className="icon-button" aria-label="Daha sonra" onClick={() => setDismissed(true)}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
