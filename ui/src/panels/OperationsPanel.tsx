import { ArrowRight, Download } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { JobItem } from './JobItem';
import { useCancelRemaining } from './useCancelRemaining';

export function OperationsPanel() {
  const app = useApp();
  const cancelRemaining = useCancelRemaining();
  const { snapshot } = app;
  const hasJobs = snapshot.jobs.length > 0;
  return (
    <section className="panel operations-panel">
      <div className="panel-heading">
        <h2>Kurulum İşlemleri</h2>
        <button
          type="button"
          className="clear-button inline-link"
          disabled={!app.inShell || snapshot.active || !hasJobs}
          onClick={app.clearJobHistory}
        >
          Tümünü Temizle
        </button>
      </div>
      {hasJobs ? (
        <div className="recent-jobs">
          {app.recentJobs.map((job) => (
            <JobItem key={job.id} job={job} compact />
          ))}
        </div>
      ) : (
        <div className="operations-empty">
          <span className="round-tile">
            <Download size={20} aria-hidden="true" />
          </span>
          <strong>Henüz bir işlem yok.</strong>
          <p>
            Kurulum ve güncelleme adımları
            <br />
            burada görünecek.
          </p>
        </div>
      )}
      {snapshot.active ? (
        <button
          type="button"
          className="inline-link cancel-link"
          disabled={snapshot.cancelRequested}
          onClick={cancelRemaining}
        >
          {snapshot.cancelRequested ? 'İptal bekleniyor' : 'Kalanları iptal et'}
        </button>
      ) : null}
      {hasJobs ? (
        <button type="button" className="inline-link all-jobs-link" onClick={() => app.navigateTo('installations')}>
          Tüm işlemleri gör
          <ArrowRight size={14} aria-hidden="true" />
        </button>
      ) : null}
    </section>
  );
}
