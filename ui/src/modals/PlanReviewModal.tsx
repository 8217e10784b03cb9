import { ArrowRight, ArrowUpRight, Download, LoaderCircle, Monitor, RefreshCw, ShieldCheck, Trash } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { DialogError } from '../components/DialogError';
import { Modal } from '../components/Modal';
import { findTool } from '../lib/catalog';
import { planPackageId } from '../lib/plans';
import { actionLabels, wingetRepositoryUrl } from '../lib/tables';
import { trLower } from '../lib/text';
import type { JobAction, PlanRequest } from '../lib/types';
import './PlanReviewModal.css';

type PlanKind = 'uninstall' | 'compass-upgrade' | 'other';

function planKind(plan: PlanRequest): PlanKind {
  if (plan.action === 'uninstall') return 'uninstall';
  if (plan.action === 'upgrade' && plan.ids.includes('mongo-compass')) return 'compass-upgrade';
  return 'other';
}

const planNotes: Record<PlanKind, string> = {
  uninstall:
    'Seçilen araç bilgisayarından kaldırılacak. Projelerin ve araç tarafından oluşturulmuş veriler yükleyiciye bağlı olarak korunabilir veya silinebilir.',
  'compass-upgrade':
    'MongoDB Compass kullanıcıya özel kuruluysa güncelleme eski kopyayı kaldırıp onaylanan sürümü makine geneline kurar. Yönetici izni gerekebilir.',
  other:
    'Yönetici izni veya yeniden başlatma gerekebilir. Boyut ve süre pakete bağlıdır. Güncellemeler için denetlenen hedef sürüm kullanılır.',
};

const startTexts: Record<JobAction, string> = {
  install: 'Kurulumu Başlat',
  upgrade: 'Güncellemeyi Başlat',
  uninstall: 'Aracı Kaldır',
};

function AgreementText({ kind }: { kind: PlanKind }) {
  if (kind === 'uninstall') return <>Seçilen aracı bilgisayarımdan kaldırmak istiyorum.</>;
  if (kind === 'compass-upgrade') {
    return (
      <>
        Araç lisanslarını kabul ediyorum; gerekiyorsa mevcut MongoDB Compass kullanıcı kurulumunun kaldırılıp yeni sürümün
        makine geneline kurulmasını onaylıyorum.
      </>
    );
  }
  return (
    <>
      Araçların lisanslarını ve{' '}
      <a href={wingetRepositoryUrl} target="_blank" rel="noreferrer">
        WinGet kaynak koşullarını
      </a>{' '}
      inceleyerek kabul ediyorum.
    </>
  );
}

function StartIcon({ action, starting }: { action: JobAction; starting: boolean }) {
  if (starting) return <LoaderCircle className="spin" size={16} aria-hidden="true" />;
  if (action === 'upgrade') return <RefreshCw size={16} aria-hidden="true" />;
  if (action === 'uninstall') return <Trash size={16} aria-hidden="true" />;
  return <Download size={16} aria-hidden="true" />;
}

export function PlanReviewModal({ plan }: { plan: PlanRequest }) {
  const app = useApp();
  const kind = planKind(plan);
  const actionLabel = actionLabels[plan.action];
  const system = app.systemInfo;
  const canStart =
    app.agreementAccepted &&
    app.inShell &&
    Boolean(system?.supported && system.wingetVersion) &&
    (app.isOnline || plan.action === 'uninstall') &&
    !app.startingPlan &&
    !app.snapshot.active;

  const close = () => {
    if (!app.startingPlan) app.setReviewPlan(null);
  };

  return (
    <Modal title={`${actionLabel} planını incele`} className="plan-modal" errorPlacement="manual" onClose={close}>
      <p className="modal-intro">
        {plan.ids.length} araç için {trLower(actionLabel)} işlemi başlatılacak.
      </p>
      <ul className="review-list">
        {plan.ids.map((id) => {
          const tool = findTool(id);
          const name = tool?.name ?? id;
          const update = plan.action === 'upgrade' ? app.availableUpdates.find((u) => u.toolId === id) : undefined;
          const packageId = tool ? planPackageId(plan, tool, app.installedDetection(id)) : undefined;
          return (
            <li className="review-item" key={id}>
              <BrandIcon id={id} small />
              <div className="review-text">
                <strong>{name}</strong>
                {packageId ? <code>{packageId}</code> : null}
                {update ? (
                  <span className="version-change">
                    v{update.currentVersion}
                    <ArrowRight size={13} aria-hidden="true" />
                    <strong>v{plan.targetVersions[id]}</strong>
                  </span>
                ) : null}
              </div>
              {tool ? (
                <a
                  className="review-license"
                  href={tool.licenseUrl}
                  target="_blank"
                  rel="noreferrer"
                  aria-label={`${name} lisans koşulları`}
                >
                  Lisans
                  <ArrowUpRight size={13} aria-hidden="true" />
                </a>
              ) : null}
            </li>
          );
        })}
      </ul>
      <p className="plan-note">
        <ShieldCheck size={17} aria-hidden="true" />
        <span>{planNotes[kind]}</span>
      </p>
      <label className="agreement">
        <input
          type="checkbox"
          checked={app.agreementAccepted}
          onChange={(event) => app.setAgreementAccepted(event.target.checked)}
        />
        <span>
          <AgreementText kind={kind} />
        </span>
      </label>
      {app.inShell ? null : (
        <div className="banner warning">
          <Monitor size={17} aria-hidden="true" />
          <span className="banner-text">
            Bu bir arayüz önizlemesi. Gerçek işlemler için <code>cmake --build --preset debug</code> ile derlenen
            masaüstü uygulamasını aç.
          </span>
        </div>
      )}
      <DialogError />
      <div className="modal-actions">
        <button
          type="button"
          className="button secondary"
          disabled={app.startingPlan}
          onClick={() => app.setReviewPlan(null)}
        >
          Vazgeç
        </button>
        <button type="button" className="button primary" disabled={!canStart} onClick={app.startPlan}>
          <StartIcon action={plan.action} starting={app.startingPlan} />
          {startTexts[plan.action]}
        </button>
      </div>
    </Modal>
  );
}
