import { ArrowRight, Download, LoaderCircle, Trash } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { PageHeading } from '../components/PageHeading';
import { JobItem } from '../panels/JobItem';
import { useCancelRemaining } from '../panels/useCancelRemaining';

export function InstallationsView() {
  const app = useApp();
  const cancelRemaining = useCancelRemaining();
  const { snapshot } = app;
  const jobs = [...snapshot.jobs].reverse();
  return (
    <section className="view installations-view">
      <PageHeading
        eyebrow="TÜM ADIMLAR GÖZÜNÜN ÖNÜNDE"
        title="Kurulumlar & İşlemler"
        text="Kurulum, güncelleme ve kaldırma geçmişini takip et."
      >
        {snapshot.active ? (
          <button
            type="button"
            className="button secondary"
            disabled={snapshot.cancelRequested}
            onClick={cancelRemaining}
          >
            {snapshot.cancelRequested ? 'İptal bekleniyor' : 'Kalanları iptal et'}
          </button>
        ) : (
          <button
            type="button"
            className="button secondary"
            disabled={!app.inShell || jobs.length === 0}
            onClick={app.clearJobHistory}
          >
            <Trash size={15} aria-hidden="true" />
            Geçmişi temizle
          </button>
        )}
      </PageHeading>
      {snapshot.active ? (
        <div className="banner operation-banner">
          <LoaderCircle className="spin" size={17} aria-hidden="true" />
          <span className="banner-text">İşlem devam ediyor. Windows izin penceresi açarsa onaylaman gerekebilir.</span>
        </div>
      ) : null}
      {jobs.length > 0 ? (
        <div className="job-list">
          {jobs.map((job) => (
            <JobItem key={job.id} job={job} />
          ))}
        </div>
      ) : (
        <div className="empty-state installations-empty">
          <Download size={26} aria-hidden="true" />
          <h2>İlk işlemine hazırsın.</h2>
          <p>Seçtiğin araçların kurulum ve güncelleme adımlarını burada göreceksin.</p>
          <button type="button" className="button primary" onClick={() => app.navigateTo('catalog')}>
            Araçları keşfet
            <ArrowRight size={15} aria-hidden="true" />
          </button>
        </div>
      )}
    </section>
  );
}
