import { ExternalLink, Plus } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { Modal } from '../components/Modal';
import type { Guide } from '../lib/types';
import './details.css';

export const xamppToast = 'XAMPP seçim listene eklendi. Laravel proje adımları resmî rehberde.';

export function GuideModal({ guide }: { guide: Guide }) {
  const app = useApp();
  const close = () => app.setOpenGuide(null);

  const chooseXampp = () => {
    if (!app.installedDetection('xampp')) {
      app.setSelectedToolIds((ids) => (ids.includes('xampp') ? ids : [...ids, 'xampp']));
    }
    close();
    app.showToast(xamppToast);
  };

  return (
    <Modal title={guide.name} className="guide-modal" onClose={close}>
      <div className="details-title">
        <BrandIcon id={guide.id} />
        <p>{guide.note}</p>
      </div>
      <div className="modal-actions">
        {guide.id === 'laravel' ? (
          <button type="button" className="button secondary" onClick={chooseXampp}>
            <Plus size={15} aria-hidden="true" />
            XAMPP seç
          </button>
        ) : null}
        <a className="button primary" href={guide.url} target="_blank" rel="noreferrer">
          <ExternalLink size={15} aria-hidden="true" />
          Resmî kurulum rehberi
        </a>
      </div>
    </Modal>
  );
}
