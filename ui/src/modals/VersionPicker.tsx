import {
  ArrowRight,
  Box,
  Check,
  ChevronDown,
  CircleAlert,
  CircleQuestionMark,
  CodeXml,
  Download,
  Folder,
  List,
  LoaderCircle,
  RefreshCw,
  Settings2,
  ShieldCheck,
  Star,
  Trash,
  X,
} from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { BrandIcon } from '../components/BrandIcon';
import { DialogError } from '../components/DialogError';
import type { CoreBridge } from '../lib/coreBridge';
import { revealDelta } from '../lib/reveal';
import { errorText } from '../lib/text';
import type { Detection, Installation, Tool } from '../lib/types';
import {
  blockedReason,
  categoryLabel,
  channelOptions,
  conflictingCopies,
  groupLabel,
  initialChannel,
  pickInitialVersion,
  releaseKindLabel,
  replacementFor,
  sameVersionInstalled,
  shownCopy,
} from '../lib/versionPlan';
import './VersionPicker.css';

const noCopies: Installation[] = [];

export interface VersionPickerProps {
  bridge: CoreBridge;
  inShell: boolean;
  tool: Tool;
  detection: Detection | undefined;
  initialPackageId?: string;
  initialVersion?: string;
  busy: boolean;
  onClose(): void;
  onQueued(): Promise<void>;
}

export function VersionPicker({
  bridge,
  inShell,
  tool,
  detection,
  initialPackageId,
  initialVersion,
  busy,
  onClose,
  onQueued,
}: VersionPickerProps) {
  const fieldId = useId();
  const channels = useMemo(() => channelOptions(tool), [tool]);
  // Only a new scan brings a new list of copies, so this stays the same object between renders.
  const installedCopies = detection?.installations ?? noCopies;
  const [selectedChannel, setSelectedChannel] = useState(() => initialChannel(tool, detection, initialPackageId));
  const [versionList, setVersionList] = useState<string[]>([]);
  const [selectedVersion, setSelectedVersion] = useState('');
  const [versionsLoading, setVersionsLoading] = useState(true);
  const [pickerError, setPickerError] = useState('');
  const [pickerStep, setPickerStep] = useState<'choose' | 'review'>('choose');
  const [planConfirmed, setPlanConfirmed] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [otherVersionsOpen, setOtherVersionsOpen] = useState(false);
  const [reloadCount, setReloadCount] = useState(0);
  // Raised by "Kurulu sürümü aç": what it changed is scrolled into view once the list is there.
  const [revealAsked, setRevealAsked] = useState(0);
  const revealDone = useRef(0);
  const scrollRef = useRef<HTMLDivElement>(null);
  const fieldsRef = useRef<HTMLDivElement>(null);
  const disclosureRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // A newer load or the picker closing makes this one stale; its answer is then dropped.
    let current = true;
    setVersionsLoading(true);
    setVersionList([]);
    setSelectedVersion('');
    setPickerError('');
    setPickerStep('choose');
    setPlanConfirmed(false);
    setOtherVersionsOpen(false);
    bridge
      .get_package_versions(tool.id, selectedChannel)
      .then(
        (versions) => {
          if (!current) return;
          setVersionList(versions);
          setSelectedVersion(pickInitialVersion(versions, initialVersion, installedCopies, selectedChannel));
        },
        (error) => {
          if (current) setPickerError(errorText(error));
        },
      )
      .finally(() => {
        if (current) setVersionsLoading(false);
      });
    return () => {
      current = false;
    };
  }, [bridge, tool, selectedChannel, reloadCount, installedCopies, initialVersion]);

  const copy = shownCopy(installedCopies, selectedChannel);
  const sameInstalled = sameVersionInstalled(installedCopies, selectedChannel, selectedVersion);
  const conflicts = conflictingCopies(tool.id, installedCopies, selectedChannel, selectedVersion);
  const replacement = replacementFor(conflicts);
  const blocked = blockedReason(conflicts, replacement);
  const otherVersions = versionList.filter((v) => v !== selectedVersion);

  const openInstalledVersion = () => {
    if (!copy) return;
    if (copy.packageId && channels.some((c) => c.packageId === copy.packageId)) {
      if (copy.packageId !== selectedChannel) setSelectedChannel(copy.packageId);
      else if (copy.version && versionList.includes(copy.version)) setSelectedVersion(copy.version);
    }
    setPickerStep('choose');
    setOtherVersionsOpen(true);
    setRevealAsked((n) => n + 1);
  };

  useLayoutEffect(() => {
    if (revealAsked === revealDone.current || versionsLoading) return;
    revealDone.current = revealAsked;
    const view = scrollRef.current;
    const fields = fieldsRef.current;
    const disclosure = disclosureRef.current;
    if (!view || !fields || !disclosure) return;
    const area = view.getBoundingClientRect();
    const disclosureBox = disclosure.getBoundingClientRect();
    // Best the version fields down to the end of the list; else the chosen version and the list's first
    // row; else the list from its top.
    const select = fields.querySelector('select[aria-label="Kurulacak sürüm"]')?.getBoundingClientRect();
    const firstOption = disclosure.querySelector('[role="option"]')?.getBoundingClientRect();
    const regions = [{ top: fields.getBoundingClientRect().top, bottom: disclosureBox.bottom }];
    if (select && firstOption) regions.push({ top: select.top, bottom: firstOption.bottom });
    regions.push({ top: disclosureBox.top, bottom: disclosureBox.bottom });
    view.scrollTop += revealDelta({ top: area.top, bottom: area.bottom }, regions);
  }, [revealAsked, versionsLoading, otherVersionsOpen]);

  const installSelectedVersion = async () => {
    if (!inShell || !planConfirmed || blocked || submitting || !selectedVersion) return;
    setSubmitting(true);
    setPickerError('');
    try {
      await bridge.start_version_installation({
        toolId: tool.id,
        packageId: selectedChannel,
        version: selectedVersion,
        replacement,
        agreementsAccepted: planConfirmed,
      });
      await onQueued();
    } catch (error) {
      setPickerError(errorText(error));
    } finally {
      setSubmitting(false);
    }
  };

  let versionOptions = <option value="">Sürüm listesi alınamadı</option>;
  if (versionsLoading) versionOptions = <option value="">Sürümler yükleniyor...</option>;
  else if (versionList.length > 0) {
    versionOptions = (
      <>
        {versionList.map((v) => (
          <option key={v} value={v}>
            {v} · {releaseKindLabel(v)}
          </option>
        ))}
      </>
    );
  }

  let sourceText = 'Bu kanal için WinGet sürüm bilgisi alınamadı.';
  if (versionsLoading) sourceText = 'WinGet sürümleri yükleniyor…';
  else if (versionList.length > 0) {
    sourceText = `WinGet kaynağında ${versionList.length} sürüm bulundu. Listede yalnızca bu kanalda sunulan sürümler yer alır.`;
  }

  return (
    <div className="version-picker">
      <header className="version-heading">
        <span className="version-tool-tile">
          <BrandIcon id={tool.id} />
        </span>
        <div className="version-heading-text">
          <h2>{tool.name}</h2>
          <p>Kurulu sürümlerini gör, kanalını ve kurulacak tam sürümü seç.</p>
          <ul className="version-tags" aria-label="Araç özellikleri">
            <li>
              <CodeXml size={16} aria-hidden="true" />
              {categoryLabel(tool)}
            </li>
            <li>
              <Settings2 size={16} aria-hidden="true" />
              {groupLabel(tool)}
            </li>
            {tool.featured ? (
              <li>
                <Star size={16} fill="currentColor" aria-hidden="true" />
                Popüler
              </li>
            ) : null}
          </ul>
        </div>
        <button type="button" className="version-close" aria-label="Pencereyi kapat" onClick={onClose}>
          <X size={24} aria-hidden="true" />
        </button>
      </header>

      <div className="version-picker-scroll" ref={scrollRef}>
        {copy ? (
          <section className="version-installed-card" aria-label="Bu bilgisayarda kurulu sürüm">
            <span className="installed-disc">
              <Check size={28} aria-hidden="true" />
            </span>
            <div className="installed-details">
              <strong>Bu bilgisayarda kurulu</strong>
              <span className="installed-version">v{copy.version ?? 'Bilinmiyor'}</span>
              <code>{copy.packageId ?? copy.method}</code>
            </div>
            <button type="button" className="button secondary" onClick={openInstalledVersion}>
              <Folder size={16} aria-hidden="true" />
              Kurulu sürümü aç
            </button>
          </section>
        ) : null}

        {pickerStep === 'choose' ? (
          <>
            <div className="version-fields" ref={fieldsRef}>
              <div className="version-field">
                <label htmlFor={`${fieldId}-channel`}>
                  Sürüm kanalı <CircleQuestionMark size={15} aria-hidden="true" />
                </label>
                <div className="select-wrap">
                  <select
                    id={`${fieldId}-channel`}
                    aria-label="Sürüm kanalı"
                    value={selectedChannel}
                    onChange={(event) => setSelectedChannel(event.target.value)}
                  >
                    {channels.map((c) => (
                      <option key={c.packageId} value={c.packageId}>
                        {c.label}
                      </option>
                    ))}
                  </select>
                  <ChevronDown className="select-icon" size={18} aria-hidden="true" />
                </div>
                <p className="field-help">Kararlı sürümleri ve alt sürümlerini içerir. Üretim ortamları için önerilir.</p>
              </div>
              <div className="version-field">
                <label htmlFor={`${fieldId}-version`}>
                  Kurulacak sürüm <CircleQuestionMark size={15} aria-hidden="true" />
                </label>
                <div className="select-wrap">
                  <select
                    id={`${fieldId}-version`}
                    aria-label="Kurulacak sürüm"
                    value={versionsLoading || versionList.length === 0 ? '' : selectedVersion}
                    disabled={versionsLoading || versionList.length === 0}
                    onChange={(event) => setSelectedVersion(event.target.value)}
                  >
                    {versionOptions}
                  </select>
                  {versionsLoading ? (
                    <LoaderCircle className="select-icon spin" size={18} aria-hidden="true" />
                  ) : (
                    <ChevronDown className="select-icon" size={18} aria-hidden="true" />
                  )}
                </div>
                <p className="field-help">Güvenlik güncellemeleri ve hata düzeltmeleri içerir.</p>
              </div>
            </div>

            <section className="version-source-card" aria-label="WinGet paket kaynağı">
              <Box size={22} aria-hidden="true" />
              <div className="source-text">
                <strong>{selectedChannel}</strong>
                <span>{sourceText}</span>
              </div>
              <button
                type="button"
                className="button secondary"
                disabled={versionsLoading || !inShell}
                onClick={() => setReloadCount((n) => n + 1)}
              >
                <RefreshCw size={15} aria-hidden="true" />
                Yenile
              </button>
            </section>

            <div
              ref={disclosureRef}
              className={otherVersionsOpen ? 'version-list-disclosure expanded' : 'version-list-disclosure'}
            >
              <button
                type="button"
                className="disclosure-toggle"
                aria-expanded={otherVersionsOpen}
                disabled={versionList.length === 0}
                onClick={() => setOtherVersionsOpen((open) => !open)}
              >
                <List size={17} aria-hidden="true" />
                <span>{versionsLoading ? 'Sürümler yükleniyor…' : `Diğer sürümleri gör (${otherVersions.length})`}</span>
                <ChevronDown className="disclosure-chevron" size={17} aria-hidden="true" />
              </button>
              {otherVersionsOpen && versionList.length > 0 ? (
                <div className="version-options" role="listbox" aria-label="Diğer sürümler">
                  {otherVersions.map((v) => (
                    <button
                      type="button"
                      role="option"
                      aria-selected={false}
                      className="version-option"
                      key={v}
                      onClick={() => setSelectedVersion(v)}
                    >
                      <strong>{v}</strong>
                      <span>{releaseKindLabel(v)}</span>
                    </button>
                  ))}
                </div>
              ) : null}
            </div>

            {sameInstalled ? (
              <div className="version-same-installed">
                <Check size={18} aria-hidden="true" />
                <div>
                  <strong>Seçtiğin sürüm zaten kurulu.</strong>
                  <span>Aynı sürümü yeniden kurmak istersen devam edebilirsin.</span>
                </div>
              </div>
            ) : null}
          </>
        ) : (
          <>
            <h3 className="version-review-heading">Sürüm kurulum planı</h3>
            {replacement ? (
              <div className="version-plan-step remove">
                <Trash size={20} aria-hidden="true" />
                <div>
                  <strong>Mevcut sürüm kaldırılacak</strong>
                  <span>
                    {replacement.packageId} · v{replacement.version}
                  </span>
                </div>
              </div>
            ) : null}
            <div className="version-plan-step">
              <Download size={20} aria-hidden="true" />
              <div>
                <strong>Seçilen sürüm kurulacak</strong>
                <span>
                  {selectedChannel} · v{selectedVersion}
                </span>
              </div>
            </div>
            <p className="plan-note">
              <ShieldCheck size={17} aria-hidden="true" />
              <span>
                {replacement
                  ? 'Yeni sürüm, önceki sürüm başarıyla kaldırıldıktan sonra kurulur. Kurulum başarısız olursa eski sürüm otomatik geri yüklenmez. İşlem sırasında bu aracı kullanan uygulamaları kapat.'
                  : 'Kurulum seçtiğin tam sürüme sabitlenir. Yükleyici gerektiğinde Windows yönetici izni isteyebilir.'}
              </span>
            </p>
            <label className="agreement">
              <input
                type="checkbox"
                checked={planConfirmed}
                onChange={(event) => setPlanConfirmed(event.target.checked)}
              />
              <span>
                Bu işlem planını{replacement ? ', mevcut sürümün kaldırılmasını' : ''} ve{' '}
                <a href={tool.licenseUrl} target="_blank" rel="noreferrer">
                  lisans koşullarını
                </a>{' '}
                inceleyerek onaylıyorum.
              </span>
            </label>
          </>
        )}

        {blocked ? (
          <div className="banner warning">
            <CircleAlert size={17} aria-hidden="true" />
            <span className="banner-text">{blocked}</span>
          </div>
        ) : null}
        {pickerError ? (
          <div className="banner error" role="alert">
            <CircleAlert size={17} aria-hidden="true" />
            <span className="banner-text">{pickerError}</span>
          </div>
        ) : null}
      </div>

      <DialogError />

      <div className="modal-actions version-modal-actions">
        {pickerStep === 'review' ? (
          <>
            <button type="button" className="button secondary" disabled={submitting} onClick={() => setPickerStep('choose')}>
              Sürüm seçimine dön
            </button>
            <button
              type="button"
              className="button primary"
              disabled={!planConfirmed || submitting || busy || !inShell}
              onClick={() => void installSelectedVersion()}
            >
              {submitting ? (
                <LoaderCircle className="spin" size={17} aria-hidden="true" />
              ) : (
                <Download size={17} aria-hidden="true" />
              )}
              v{selectedVersion} kur
            </button>
          </>
        ) : (
          <>
            <button type="button" className="button secondary" disabled={submitting} onClick={onClose}>
              Kapat
            </button>
            <button
              type="button"
              className="button primary"
              disabled={versionsLoading || !selectedVersion || Boolean(blocked) || busy}
              onClick={() => {
                setPickerStep('review');
                setPlanConfirmed(false);
              }}
            >
              Planı incele
              <ArrowRight size={17} aria-hidden="true" />
            </button>
          </>
        )}
      </div>
    </div>
  );
}
