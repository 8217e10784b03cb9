import { Check, Monitor, Moon, RefreshCw, ShieldCheck, Sun, Trash, type LucideIcon } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { PageHeading } from '../components/PageHeading';
import type { ThemeChoice } from '../lib/types';
import { AppVersionCard } from '../update/AppVersionCard';
import { BackgroundSettingsCard, SettingSwitch } from './BackgroundSettingsCard';
import './SettingsView.css';

const themeButtons: { value: ThemeChoice; label: string; Icon: LucideIcon }[] = [
  { value: 'light', label: 'Açık', Icon: Sun },
  { value: 'dark', label: 'Koyu', Icon: Moon },
  { value: 'system', label: 'Sistem', Icon: Monitor },
];

export function SettingsView() {
  const app = useApp();
  const supported = app.systemInfo?.supported === true;
  return (
    <section className="view settings-view">
      <PageHeading
        eyebrow="SENİN ÇALIŞMA ALANIN"
        title="Ayarlar"
        text="Görünümü, sürüm kontrolünü ve yerel verilerini yönet."
      />

      <section className="settings-card" aria-labelledby="appearance-title">
        <h2 id="appearance-title">Görünüm</h2>
        <p className="settings-card-text">Çalışma alanının temasını seç.</p>
        <div className="theme-choices">
          {themeButtons.map(({ value, label, Icon }) => {
            const active = app.themeChoice === value;
            return (
              <button
                key={value}
                type="button"
                className={active ? 'theme-choice active' : 'theme-choice'}
                aria-pressed={active}
                onClick={() => app.setThemeChoice(value)}
              >
                <Icon size={17} aria-hidden="true" />
                <span>{label}</span>
                {active ? <Check size={16} className="theme-check" aria-hidden="true" /> : null}
              </button>
            );
          })}
        </div>
      </section>

      <section className="settings-card" aria-labelledby="update-preferences-title">
        <h2 id="update-preferences-title">Güncelleme tercihleri</h2>
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>Yeni sürümleri otomatik denetle</strong>
            <p>Açılışta ve arka planda belirlediğin aralıkla denetle. Güncellemeleri sen başlatırsın.</p>
          </div>
          <SettingSwitch
            label="Yeni sürümleri otomatik denetle"
            checked={app.autoCheckEnabled}
            disabled={app.savingSettings || !supported}
            onChange={(autoCheck) => app.saveSettings({ autoCheck })}
          />
        </div>
      </section>

      <BackgroundSettingsCard
        settings={app.backgroundSettings}
        busy={app.savingSettings}
        updatesSupported={supported}
        notificationError={app.notificationErrorText}
        inShell={app.inShell}
        onChange={app.saveSettings}
        onNotice={app.showToast}
        sendTestNotification={app.bridge.test_notification}
      />

      <AppVersionCard state={app.appUpdate} blocked={app.snapshot.active} inShell={app.inShell} />

      <section className="settings-card" aria-labelledby="system-data-title">
        <h2 id="system-data-title">Sistem &amp; yerel veriler</h2>
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>
              {app.systemInfo ? app.systemInfo.os : 'Sistem kontrol ediliyor'} ·{' '}
              {app.systemInfo ? app.systemInfo.arch : '—'}
            </strong>
            <p>{app.systemLine}</p>
          </div>
          <button type="button" className="button secondary" disabled={app.scanning} onClick={app.rescanSystem}>
            <RefreshCw size={16} className={app.scanning ? 'spin' : undefined} aria-hidden="true" />
            Yenile
          </button>
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>İşlem geçmişi</strong>
            <p>Geçmişi temizlemek kurulu araçlarını etkilemez.</p>
          </div>
          <button
            type="button"
            className="button secondary"
            disabled={!app.inShell || app.snapshot.active || app.snapshot.jobs.length === 0}
            onClick={app.clearJobHistory}
          >
            <Trash size={16} aria-hidden="true" />
            Temizle
          </button>
        </div>
        <div className="settings-note">
          <ShieldCheck size={16} aria-hidden="true" />
          <span>Hesap gerekmez. Telemetri ve bulut eşitleme kullanılmaz.</span>
        </div>
      </section>
    </section>
  );
}
