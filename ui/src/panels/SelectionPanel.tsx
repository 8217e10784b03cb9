import { ArrowRight, Box, Download, Trash2, X } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import './selection.css';

export function SelectionPanel() {
  const app = useApp();
  const { selectedTools, selectedMissingTools } = app;
  return (
    <section className="panel selected-panel">
      <div className="selected-heading">
        <h2>Seçili Kurulum</h2>
        <button
          type="button"
          className="clear-selection"
          disabled={app.selectedToolIds.length === 0}
          onClick={() => app.setSelectedToolIds([])}
        >
          <Trash2 size={12} aria-hidden="true" />
          Tümünü Temizle
        </button>
      </div>

      {selectedTools.length > 0 ? (
        <ul className="selected-list">
          {selectedTools.map((tool) => {
            const detection = app.installedDetection(tool.id);
            return (
              <li key={tool.id} className="selected-row">
                <BrandIcon id={tool.id} small />
                <span className="selected-copy">
                  <strong>{tool.name}</strong>
                  <small>{detection?.version ? `v${detection.version} · Kurulu` : 'Güncel kararlı sürüm'}</small>
                </span>
                <button
                  type="button"
                  className="remove-selected"
                  aria-label={`${tool.name} kaldır`}
                  onClick={() => app.toggleSelection(tool.id)}
                >
                  <X size={15} aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
      ) : (
        <div className="selection-empty">
          <Box size={28} aria-hidden="true" />
          <strong>Çalışma alanını oluşturalım.</strong>
          <p>
            İhtiyacın olan araçları seç.
            <br />
            Kurulum listen burada hazır olsun.
          </p>
          <button
            type="button"
            className="inline-link"
            onClick={() => {
              app.navigateTo('profiles');
              app.setSelectionModalOpen(false);
            }}
          >
            Hazır ortamları keşfet
            <ArrowRight size={13} aria-hidden="true" />
          </button>
        </div>
      )}

      <dl className="selection-summary">
        <div>
          <dt>Seçilen Araç</dt>
          <dd>{app.selectedToolIds.length}</dd>
        </div>
        <div>
          <dt>Toplam Boyut</dt>
          <dd>Pakete göre değişir</dd>
        </div>
        <div>
          <dt>Kurulum Kaynağı</dt>
          <dd>WinGet</dd>
        </div>
      </dl>

      <button
        type="button"
        className="button primary full start-selection"
        disabled={selectedMissingTools.length === 0 || app.snapshot.active}
        onClick={() => app.openPlan(selectedMissingTools.map((tool) => tool.id), 'install')}
      >
        <Download size={18} aria-hidden="true" />
        Kurulumu Başlat
      </button>
      <p className="selection-caption">Başlatmadan önce planını incele.</p>
    </section>
  );
}
