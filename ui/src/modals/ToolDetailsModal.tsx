import { ArrowUpRight, ChevronDown, CircleCheck, Plus, RefreshCw, Trash2 } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { Modal } from '../components/Modal';
import type { Tool } from '../lib/types';
import './details.css';

export function ToolDetailsModal({ tool }: { tool: Tool }) {
  const app = useApp();
  const detection = app.installedDetection(tool.id);
  const update = app.availableUpdates.find((u) => u.toolId === tool.id);
  const running = app.snapshot.active;
  const selected = app.selectedToolIds.includes(tool.id);
  const close = () => app.setDetailsTool(null);

  const uninstall = (packageId: string | null | undefined) => {
    app.openPlan([tool.id], 'uninstall', packageId ? { [tool.id]: packageId } : {});
    close();
  };

  const installations = detection?.installations ?? [];
  return (
    <Modal title={tool.name} className="details-modal" onClose={close}>
      <div className="details-title">
        <BrandIcon id={tool.id} />
        <div>
          <h3>{tool.publisher}</h3>
          <p>{tool.description}</p>
        </div>
      </div>

      <section className="installed-box" aria-label="Kurulu sürümler">
        <h4>Kurulu sürümler</h4>
        {installations.length > 0 ? (
          <ul>
            {installations.map((installation, index) => (
              <li key={`${installation.packageId ?? installation.method}-${index}`} className="installation-row">
                <CircleCheck size={15} aria-hidden="true" />
                <span className="installation-copy">
                  <span className="installation-version">
                    {installation.version ? `v${installation.version}` : 'Bilinmiyor'}
                    {installation.active ? <span className="active-badge">Aktif</span> : null}
                  </span>
                  <code>{installation.packageId || installation.method}</code>
                </span>
                {installation.packageId ? (
                  <button
                    type="button"
                    className="inline-link"
                    disabled={running}
                    onClick={() => uninstall(installation.packageId)}
                  >
                    Kaldır
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        ) : (
          <p>{detection ? `Kurulu sürüm: ${detection.version ?? 'Bilinmiyor'}` : 'Kurulu sürüm henüz algılanmadı.'}</p>
        )}
      </section>

      <dl className="details-facts">
        <div>
          <dt>Paket kimliği</dt>
          <dd>
            <code>{tool.packageId}</code>
          </dd>
        </div>
        <div>
          <dt>Kurulu sürüm</dt>
          <dd>{detection?.version ?? 'Doğrulanmadı'}</dd>
        </div>
        <div>
          <dt>Kaynak</dt>
          <dd>WinGet topluluk deposu</dd>
        </div>
        <div>
          <dt>Lisans</dt>
          <dd>
            <a href={tool.licenseUrl} target="_blank" rel="noreferrer">
              Lisans koşulları
              <ArrowUpRight size={13} aria-hidden="true" />
            </a>
          </dd>
        </div>
      </dl>

      {update ? (
        <div className="banner details-update">
          <RefreshCw size={15} aria-hidden="true" />
          <span className="banner-text">Yeni sürüm: {update.availableVersion}</span>
        </div>
      ) : null}

      <div className="modal-actions">
        <button
          type="button"
          className="button secondary"
          disabled={running || app.scanning}
          onClick={() => app.openVersionPicker(tool)}
        >
          Sürüm seç
          <ChevronDown size={15} aria-hidden="true" />
        </button>
        {detection ? (
          <>
            <button
              type="button"
              className="button secondary danger"
              disabled={running}
              onClick={() => uninstall(detection.packageId)}
            >
              <Trash2 size={15} aria-hidden="true" />
              Kaldır
            </button>
            {update ? (
              <button
                type="button"
                className="button primary"
                disabled={running}
                onClick={() => {
                  app.openPlan([tool.id], 'upgrade');
                  close();
                }}
              >
                <RefreshCw size={15} aria-hidden="true" />
                Güncelle
              </button>
            ) : null}
          </>
        ) : (
          <button
            type="button"
            className="button primary"
            onClick={() => {
              app.toggleSelection(tool.id);
              close();
            }}
          >
            {selected ? 'Seçimden çıkar' : 'Listeye ekle'}
            <Plus size={15} aria-hidden="true" />
          </button>
        )}
      </div>
    </Modal>
  );
}
