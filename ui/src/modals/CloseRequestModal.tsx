import { useApp } from '../app/AppContext';
import { Modal } from '../components/Modal';
import { errorText } from '../lib/text';

export function CloseRequestModal() {
  const app = useApp();
  const close = () => app.setCloseRequestOpen(false);

  const exitAfterCurrent = () => {
    // A refusal shows in the page's error, which this dialog shows while it lies on top.
    app.bridge.exit_after_current().then(close, (error) => app.setErrorMessage(errorText(error)));
  };

  return (
    <Modal title="İşlem devam ediyor" className="close-modal" onClose={close}>
      <p className="modal-intro">
        Aktif yükleyici tamamlanana kadar Vantora açık kalmalı. Çıkmayı seçersen bekleyen işlemler iptal edilir; mevcut
        işlem tamamlanınca uygulama kapanır.
      </p>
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
