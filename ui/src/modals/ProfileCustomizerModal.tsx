import { Plus, ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { Modal } from '../components/Modal';
import { findTool } from '../lib/catalog';
import type { Profile } from '../lib/types';
import '../views/profiles.css';

const customizerNote =
  'Bu profil araçları kurar; proje oluşturma, model indirme ve IDE içindeki SDK ayarları ayrıca yapılır. Her aracın lisansı kurulum planında gösterilir.';

function ProfileCustomizer({ profile, onAdd }: { profile: Profile; onAdd: (ids: string[]) => void }) {
  const app = useApp();
  // Taken once when the customiser opens; a later scan only changes which rows are fixed.
  const [ticked, setTicked] = useState(() => profile.toolIds.filter((id) => !app.installedDetection(id)));
  const tools = profile.toolIds.map((id) => findTool(id)).filter((tool) => tool !== undefined);

  const toggle = (id: string) =>
    setTicked((ids) => (ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id]));

  return (
    <div className="profile-customizer">
      <p className="customizer-intro">{profile.description} İhtiyacın olmayan araçları listeden çıkarabilirsin.</p>
      <ul className="customizer-rows">
        {tools.map((tool) => {
          const detection = app.installedDetection(tool.id);
          let line = tool.description;
          if (detection) line = detection.version ? `Kurulu · v${detection.version}` : 'Kurulu';
          return (
            <li key={tool.id}>
              <label className="customizer-row">
                <BrandIcon id={tool.id} small />
                <span className="customizer-copy">
                  <strong>{tool.name}</strong>
                  <small>{line}</small>
                </span>
                <input
                  type="checkbox"
                  aria-label={`${tool.name} ortam seçimi`}
                  checked={detection !== undefined || ticked.includes(tool.id)}
                  disabled={detection !== undefined}
                  onChange={() => toggle(tool.id)}
                />
              </label>
            </li>
          );
        })}
      </ul>
      <p className="customizer-note">
        <ShieldCheck size={16} aria-hidden="true" />
        {customizerNote}
      </p>
      <div className="modal-actions">
        <button type="button" className="button primary" disabled={ticked.length === 0} onClick={() => onAdd(ticked)}>
          <Plus size={15} aria-hidden="true" />
          {ticked.length} aracı seçime ekle
        </button>
      </div>
    </div>
  );
}

export function ProfileCustomizerModal({ profile }: { profile: Profile }) {
  const app = useApp();
  const close = () => app.setCustomizingProfile(null);
  return (
    <Modal title={`${profile.name} · Ortamı özelleştir`} className="profile-modal" onClose={close}>
      <ProfileCustomizer
        key={profile.id}
        profile={profile}
        onAdd={(ids) => {
          app.addToSelection(ids, profile.name);
          close();
        }}
      />
    </Modal>
  );
}
