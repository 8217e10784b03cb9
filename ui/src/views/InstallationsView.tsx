import { ArrowRight, ChevronLeft, ChevronRight, Download, LoaderCircle, Trash } from 'lucide-react';
import { useCallback, useState } from 'react';
import { useApp } from '../app/AppContext';
import { PageHeading } from '../components/PageHeading';
import { errorText } from '../lib/text';
import { JobItem } from '../panels/JobItem';
import { useCancelRemaining } from '../panels/useCancelRemaining';
import { useShownJobLogs } from './shownJobLogs';

// The history can hold tens of thousands of jobs; the view draws one page of them, newest first.
export const historyPageSize = 50;

const runningText = 'İşlem devam ediyor. Windows izin penceresi açarsa onaylaman gerekebilir.';

export function InstallationsView() {
  const app = useApp();
  const cancelRemaining = useCancelRemaining();
  const { snapshot } = app;
  const total = snapshot.jobs.length;
  const pageCount = Math.max(1, Math.ceil(total / historyPageSize));
  const [requestedPage, setPage] = useState(0);
  const page = Math.min(requestedPage, pageCount - 1);
  const newest = total - page * historyPageSize;
  const { setErrorMessage } = app;
  const reportLogFailure = useCallback(
    (error: unknown) => setErrorMessage(`İşlem günlükleri okunamadı: ${errorText(error)}`),
    [setErrorMessage],
  );
  const jobs = snapshot.jobs.slice(Math.max(0, newest - historyPageSize), newest).reverse();
  const readLogs = useShownJobLogs(app.bridge, jobs, reportLogFailure);
  // Once the running banner has shown, its place stays kept while the view is open, so the jobs below
  // do not jump under the pointer when the plan ends.
  const [bannerShown, setBannerShown] = useState(snapshot.active);
  if (snapshot.active && !bannerShown) setBannerShown(true);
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
            disabled={!app.inShell || total === 0}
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
          <span className="banner-text">{runningText}</span>
        </div>
      ) : bannerShown ? (
        <div className="banner operation-banner banner-space" aria-hidden="true">
          <LoaderCircle size={17} />
          <span className="banner-text">{runningText}</span>
        </div>
      ) : null}
      {jobs.length > 0 ? (
        <>
          <div className="job-list">
            {jobs.map((job) => (
              <JobItem key={job.id} job={job} readLog={readLogs.get(job.id)} />
            ))}
          </div>
          {pageCount > 1 ? (
            <nav className="history-pager" aria-label="İşlem geçmişi sayfaları">
              <button type="button" className="button secondary" disabled={page === 0} onClick={() => setPage(page - 1)}>
                <ChevronLeft size={15} aria-hidden="true" />
                Daha yeni
              </button>
              <span className="history-pager-range">
                {total - newest + 1}–{total - newest + jobs.length} / {total} işlem
              </span>
              <button
                type="button"
                className="button secondary"
                disabled={page === pageCount - 1}
                onClick={() => setPage(page + 1)}
              >
                Daha eski
                <ChevronRight size={15} aria-hidden="true" />
              </button>
            </nav>
          ) : null}
        </>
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
