import { RefreshCw } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { OperationsPanel } from '../panels/OperationsPanel';
import { SelectionPanel } from '../panels/SelectionPanel';

export function RightSidebar() {
  const app = useApp();
  const updateCount = app.availableUpdates.length;
  return (
    <aside className="right-sidebar" aria-label="İşlem panelleri">
      <SelectionPanel />
      <OperationsPanel />
      {updateCount > 0 ? (
        <button type="button" className="update-notice" onClick={() => app.navigateTo('updates')}>
          <RefreshCw size={18} aria-hidden="true" />
          <span>
            <strong>{updateCount} yeni güncelleme</strong>
            <small>Araçlarını güncel tut.</small>
          </span>
        </button>
      ) : null}
    </aside>
  );
}
