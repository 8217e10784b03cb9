import { Check, ExternalLink, FileText, HardDrive, RefreshCw, ShieldCheck, Wrench } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useApp } from '../app/AppContext';
import { AppIcon } from '../components/BrandLogo';
import { Modal } from '../components/Modal';
import { toolCatalog } from '../lib/catalog';
import { errorText } from '../lib/text';
import { licenseLists, noticesFile, productLicenseFile } from './licenseData';
import { LicenseList } from './LicenseList';
import './AboutModal.css';

type LicenseFile = typeof productLicenseFile | typeof noticesFile;

export const licenseFetchRefusal = 'Lisans metni alınamadı.';

// Both texts are fetched on first demand and live only while the about box is open.
function useLicenseFiles() {
  const [texts, setTexts] = useState<Record<LicenseFile, string | null>>({
    [productLicenseFile]: null,
    [noticesFile]: null,
  });
  // One flag per file: while one text loads, the other button stays usable and its own stays disabled.
  const [loadingLicenseFiles, setLoadingLicenseFiles] = useState<Record<LicenseFile, boolean>>({
    [productLicenseFile]: false,
    [noticesFile]: false,
  });
  const setLoading = (name: LicenseFile, loading: boolean) => setLoadingLicenseFiles((l) => ({ ...l, [name]: loading }));
  // The error is shown beside the button whose file failed.
  const [licenseLoadError, setLicenseLoadError] = useState<{ file: LicenseFile | ''; text: string }>({ file: '', text: '' });

  const toggleLicenseFile = async (name: LicenseFile) => {
    if (texts[name] !== null) {
      setTexts((t) => ({ ...t, [name]: null }));
      return;
    }
    setLoading(name, true);
    setLicenseLoadError({ file: '', text: '' });
    try {
      const response = await fetch(`/licenses/${name}`);
      if (!response.ok) {
        setLicenseLoadError({ file: name, text: licenseFetchRefusal });
      } else {
        const text = await response.text();
        setTexts((t) => ({ ...t, [name]: text }));
      }
    } catch (error) {
      setLicenseLoadError({ file: name, text: errorText(error) });
    } finally {
      setLoading(name, false);
    }
  };

  return { texts, loadingLicenseFiles, licenseLoadError, toggleLicenseFile };
}

// A folding group whose rows are built only once it is opened: the lists hold hundreds of rows.
function Fold({ summary, children }: { summary: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <details className="license-group" onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>{summary}</summary>
      {open ? children : null}
    </details>
  );
}

function LicensingSection() {
  const { texts, loadingLicenseFiles, licenseLoadError, toggleLicenseFile } = useLicenseFiles();
  const { runtimePackages, coreComponents, developmentPackages, iconLicenses } = licenseLists;
  const errorFor = (file: LicenseFile) =>
    licenseLoadError.file === file && licenseLoadError.text ? (
      <p className="license-error" role="alert">
        {licenseLoadError.text}
      </p>
    ) : null;

  return (
    <section className="licensing" aria-labelledby="licensing-title">
      <h3 id="licensing-title">
        <ShieldCheck size={17} className="licensing-icon" aria-hidden="true" />
        Lisanslar ve bildirimler
      </h3>

      <div className="product-license">
        <strong>Vantora lisansı</strong>
        <p>
          Vantora ücretsiz kullanılır ve değiştirilmemiş kopyaları ücretsiz paylaşılabilir. Programı satmak,
          değiştirilmiş biçimde dağıtmak veya Orsenna adını izinsiz kullanmak lisansa aykırıdır. Vantora garanti
          olmadan, olduğu gibi sunulur.
        </p>
        <button
          type="button"
          className="button secondary"
          disabled={loadingLicenseFiles[productLicenseFile]}
          onClick={() => void toggleLicenseFile(productLicenseFile)}
        >
          <FileText size={16} aria-hidden="true" />
          {loadingLicenseFiles[productLicenseFile]
            ? 'Lisans metni yükleniyor…'
            : texts[productLicenseFile] !== null
              ? 'Vantora lisans metnini gizle'
              : 'Vantora lisans metnini oku'}
        </button>
        {errorFor(productLicenseFile)}
        {texts[productLicenseFile] !== null ? <pre className="license-text">{texts[productLicenseFile]}</pre> : null}
      </div>

      <Fold
        summary={`Uygulama bileşenleri: ${runtimePackages.length} arayüz paketi, ${coreComponents.length} çekirdek bileşeni, ${developmentPackages.length} geliştirme paketi`}
      >
        <p>
          Lisans kimlikleri arayüzün paket kilit dosyasından (package-lock.json) ve çekirdeğin bağlandığı sistem
          paketlerinden alınmıştır. Tam lisans metinleri üçüncü taraf bildirimleri dosyasındadır.
        </p>
        <Fold summary={`Uygulamada çalışan arayüz paketleri (${runtimePackages.length})`}>
          <LicenseList entries={runtimePackages} />
        </Fold>
        <Fold summary={`Masaüstü çekirdeğinin bileşenleri (${coreComponents.length})`}>
          <LicenseList entries={coreComponents} />
        </Fold>
        <Fold summary={`Derleme ve geliştirme araçları (${developmentPackages.length})`}>
          <LicenseList entries={developmentPackages} />
        </Fold>
      </Fold>

      <Fold summary={`Katalogdaki araçların lisansları (${toolCatalog.length})`}>
        <p>
          Vantora ücretsizdir. Katalogdan kurulan araçların lisans ve kullanım koşulları kendi sağlayıcılarına aittir;
          her aracı kurmadan önce ilgili koşulları inceleyebilirsin.
        </p>
        <ul className="license-list">
          {toolCatalog.map((tool) => (
            <li key={tool.id} className="license-row">
              <div className="license-name">
                <strong>{tool.name}</strong>
                <span>
                  {tool.publisher} · {tool.packageId}
                </span>
              </div>
              <a href={tool.licenseUrl} target="_blank" rel="noreferrer">
                Lisans
                <ExternalLink size={12} aria-hidden="true" />
              </a>
            </li>
          ))}
        </ul>
      </Fold>

      <Fold summary={`Marka ve araç simgeleri (${iconLicenses.length})`}>
        <p>
          Marka adları ve logoları ilgili hak sahiplerine aittir; listelenen simge lisansları marka haklarını
          değiştirmez.
        </p>
        <ul className="license-list">
          {iconLicenses.map((icon) => (
            <li key={icon.name} className="license-row">
              <div className="license-name">
                <strong>{icon.name}</strong>
                <span>{icon.collection}</span>
              </div>
              <code>{icon.license}</code>
              {icon.source ? (
                <a href={icon.source} target="_blank" rel="noreferrer">
                  Kaynak
                  <ExternalLink size={12} aria-hidden="true" />
                </a>
              ) : null}
            </li>
          ))}
        </ul>
      </Fold>

      <button
        type="button"
        className="button secondary"
        disabled={loadingLicenseFiles[noticesFile]}
        onClick={() => void toggleLicenseFile(noticesFile)}
      >
        <FileText size={16} aria-hidden="true" />
        {loadingLicenseFiles[noticesFile]
          ? 'Bildirimler yükleniyor…'
          : texts[noticesFile] !== null
            ? 'Tam bildirimleri gizle'
            : 'Tam üçüncü taraf bildirimlerini oku'}
      </button>
      {errorFor(noticesFile)}
      {texts[noticesFile] !== null ? <pre className="license-text notices-text">{texts[noticesFile]}</pre> : null}
    </section>
  );
}

export function AboutModal() {
  const app = useApp();
  const close = () => app.setAboutOpen(false);
  return (
    <Modal title="Vantora hakkında" className="about-modal" onClose={close}>
      <div className="about-logo-row">
        <AppIcon />
        <div>
          <p className="about-kicker">
            VANTORA <span>BY ORSENNA</span>
          </p>
          <h3>Geliştirmeye hazır.</h3>
        </div>
      </div>
      <p className="about-lead">
        Orsenna imzasıyla sunulan Vantora, Windows geliştirici araçlarını kurma ve güncel tutma adımlarını tek bir yerde
        toplar.
      </p>
      <div className="about-tiles">
        <div className="about-tile">
          <Wrench size={18} aria-hidden="true" />
          <strong>İhtiyacın olan araçlar</strong>
          <p>Kataloğu keşfet, hazır geliştirme profillerini düzenle ve kurulumlarını sıraya al.</p>
        </div>
        <div className="about-tile">
          <RefreshCw size={18} aria-hidden="true" />
          <strong>Sürümler üzerinde kontrol</strong>
          <p>Kurulu sürümleri gör, kanallar arasından seçim yap ve güncellemeleri denetle.</p>
        </div>
      </div>
      <div className="about-local-note">
        <HardDrive size={18} aria-hidden="true" />
        <div>
          <strong>Yerel çalışma, hesap gerektirmez</strong>
          <p>
            {app.inShell
              ? 'Araç kurulum ve güncellemeleri bu sürümde Windows’ta WinGet ile yürütülür. Masaüstü bildirimleri Windows ve macOS’ta yerel bildirim servisini kullanır. İşlem geçmişi bu bilgisayardaki SQLite veritabanında saklanır.'
              : 'Bu ekran arayüz önizlemesidir. Gerçek WinGet işlemleri masaüstü uygulamasında çalışır; hesap veya giriş gerekmez.'}
          </p>
        </div>
        <span className="about-version">v{app.appUpdate.version}</span>
      </div>
      <LicensingSection />
      <div className="modal-actions">
        <button type="button" className="button primary" onClick={close}>
          <Check size={16} aria-hidden="true" />
          Anladım
        </button>
      </div>
    </Modal>
  );
}
