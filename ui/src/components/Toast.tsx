import { CircleCheck, X } from 'lucide-react';
import { useApp } from '../app/AppContext';

export function Toast() {
  const app = useApp();
  if (!app.toastMessage) return null;
  return (
    <div className="toast" role="status">
      <CircleCheck size={18} aria-hidden="true" />
      <span>{app.toastMessage}</span>
      <button type="button" className="icon-button" aria-label="Bildirimi kapat" onClick={app.clearToast}>
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
