import { CircleAlert, X } from 'lucide-react';
import { useApp } from '../app/AppContext';

export function Banners() {
  const app = useApp();
  return (
    <>
      {!app.isOnline ? (
        <div className="banner warning">
          <CircleAlert size={17} aria-hidden="true" />
          <span>Çevrimdışısın. Kurulum ve güncelleme için internet bağlantısı gerekiyor.</span>
        </div>
      ) : null}
      {app.errorMessage ? (
        <div className="banner error" role="alert">
          <CircleAlert size={17} aria-hidden="true" />
          <span className="banner-text">{app.errorMessage}</span>
          <button
            type="button"
            className="icon-button"
            aria-label="Hata mesajını kapat"
            onClick={() => app.setErrorMessage('')}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      ) : null}
    </>
  );
}
