import { ArrowRight, Clock3, RefreshCw, ShieldCheck } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { BrandIcon } from '../components/BrandIcon';
import { PageHeading } from '../components/PageHeading';
import { findTool } from '../lib/catalog';
import { formatDateTime } from '../lib/jobs';
import type { Settings } from '../lib/types';
import './UpdatesView.css';

// Checks go on while the window is closed only when the program keeps running in the tray.
function scheduleNote(autoCheck: boolean, settings: Settings): string {
  if (!autoCheck) return 'Otomatik kontrol kapalı. İstediğin zaman elle denetleyebilirsin.';
  if (!settings.keepRunning) return `Vantora açıkken ${settings.intervalHours} saatte bir otomatik kontrol edilir.`;
  return `Pencere kapalıyken de ${settings.intervalHours} saatte bir otomatik kontrol edilir.`;
}

export function UpdatesView() {
  const app = useApp();
  const { availableUpdates: updates, updateChecking, lastCheckedAt, snapshot } = app;
  const checked = lastCheckedAt !== null;

  let heading = 'Araçlarını güncel tut';
  if (updateChecking) heading = 'Yeni sürümler denetleniyor';
  else if (checked) heading = updates.length > 0 ? `${updates.length} araç için yeni sürüm var` : 'Yeni sürüm bulunamadı';

  let detail = app.inShell
    ? 'WinGet kaynağından mevcut güncellemeleri denetle.'
    : 'Güncellemeler masaüstü uygulamasında denetlenir.';
  if (checked) detail = `Son kontrol: ${formatDateTime(lastCheckedAt)}`;

  return (
    <section className="view updates-view">
      <PageHeading
        eyebrow="ORTAMIN HEP GÜNCEL"
        title="Güncellemeler"
        text="Kurulu araçlarının yeni sürümlerini tek yerden yönet."
      >
        <button
          type="button"
          className="button secondary"
          disabled={updateChecking || !app.inShell || !app.isOnline || snapshot.active}
          onClick={() => app.runUpdateCheck(false)}
        >
          <RefreshCw className={updateChecking ? 'spin' : undefined} size={15} aria-hidden="true" />
          {updateChecking ? 'Denetleniyor...' : 'Güncellemeleri denetle'}
        </button>
      </PageHeading>

      <div className="update-overview">
        <span className="update-symbol">
          <RefreshCw size={24} aria-hidden="true" />
        </span>
        <div className="update-summary">
          <h2>{heading}</h2>
          <p>{detail}</p>
        </div>
        {updates.length > 0 ? (
          <button
            type="button"
            className="button primary"
            disabled={snapshot.active}
            onClick={() =>
              app.openPlan(
                updates.map((u) => u.toolId),
                'upgrade',
              )
            }
          >
            <RefreshCw size={15} aria-hidden="true" />
            Tümünü güncelle
          </button>
        ) : null}
      </div>

      {updates.length > 0 ? (
        <div className="update-list">
          {updates.map((record) => (
            <article className="update-card" key={record.toolId}>
              <BrandIcon id={record.toolId} />
              <div className="update-card-text">
                <strong>{findTool(record.toolId)?.name ?? record.toolId}</strong>
                <span className="version-change">
                  v{record.currentVersion}
                  <ArrowRight size={14} aria-hidden="true" />
                  <strong className="available-version">v{record.availableVersion}</strong>
                </span>
              </div>
              <button
                type="button"
                className="button secondary"
                disabled={snapshot.active}
                onClick={() => app.openPlan([record.toolId], 'upgrade')}
              >
                <RefreshCw size={15} aria-hidden="true" />
                Güncelle
              </button>
            </article>
          ))}
        </div>
      ) : (
        <div className="empty-state update-empty">
          <ShieldCheck size={26} aria-hidden="true" />
          <h2>{checked ? 'Yeni bir sürüm çıktığında burada.' : 'Her zaman bir adım güncel.'}</h2>
          <p>Yeni sürüm kontrolünü Ayarlar’dan açabilirsin. Güncellemeler sen başlatınca yüklenir.</p>
        </div>
      )}

      <p className="update-schedule-note">
        <Clock3 size={15} aria-hidden="true" />
        {scheduleNote(app.autoCheckEnabled, app.backgroundSettings)}
      </p>
    </section>
  );
}
