import { CircleAlert, X } from 'lucide-react';
import { useContext } from 'react';
import { AppContext } from '../app/AppContext';
import { useIsTopModal } from './modalStack';

// The page's error banner lies under a modal's backdrop, so the modal on top shows the error itself.
export function DialogError() {
  const app = useContext(AppContext);
  const onTop = useIsTopModal();
  if (!app || !onTop || !app.errorMessage) return null;
  return (
    <div className="banner error dialog-error" role="alert">
      <CircleAlert size={17} aria-hidden="true" />
      <span className="banner-text">{app.errorMessage}</span>
      <button type="button" className="icon-button" aria-label="Hata mesajını kapat" onClick={() => app.setErrorMessage('')}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
