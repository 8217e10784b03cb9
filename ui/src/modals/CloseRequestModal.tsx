import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { errorText } from '../lib/text';

export function CloseRequestModal() {
  const app = useApp();
  const [failure, setFailure] = useState('');
  const close = () => app.setCloseRequestOpen(false);

  const exitAfterCurrent = () => {
    setFailure('');
    app.bridge.exit_after_current().then(close, (error) => {
      const text = errorText(error);
      app.setErrorMessage(text);
      // The page banner lies under the dialog's backdrop, so the refusal shows here too.
      setFailure(text);
    });
  };

  return (
    <Modal title="İşlem devam ediyor" className="close-modal" onClose={close}>
      <p className="modal-intro">
        Aktif yükleyici tamamlanana kadar Vantora açık kalmalı. Çıkmayı seçersen bekleyen işlemler iptal edilir; mevcut
        işlem tamamlanınca uygulama kapanır.
      </p>
      {failure ? (
        <div className="banner error" role="alert">
          <span className="banner-text">{failure}</span>
        </div>
      ) : null}
      <div className="modal-actions">
        <button
          type="button"
          className="button secondary"
          onClick={() => {
            close();
            app.navigateTo('installations');
          }}
        >
          İşleme dön
        </button>
        <button type="button" className="button primary" onClick={exitAfterCurrent}>
          Kalanları iptal edip çık
        </button>
      </div>
    </Modal>
  );
}
