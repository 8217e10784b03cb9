import { Bell, CircleAlert, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { errorText } from '../lib/text';
import type { Settings } from '../lib/types';

export const intervalChoices = [1, 3, 6, 12, 24] as const;

export interface BackgroundSettingsCardProps {
  settings: Settings;
  busy: boolean;
  updatesSupported: boolean;
  notificationError: string;
  inShell: boolean;
  onChange(changed: Partial<Settings>): void;
  onNotice(text: string): void;
  sendTestNotification(): Promise<unknown>;
}

export function SettingSwitch({
  label,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange(checked: boolean): void;
}) {
  return (
    <input
      type="checkbox"
      className="switch"
      aria-label={label}
      checked={checked}
      disabled={disabled}
      onChange={(event) => onChange(event.target.checked)}
    />
  );
}

export function BackgroundSettingsCard({
  settings,
  busy,
  updatesSupported,
  notificationError,
  inShell,
  onChange,
  onNotice,
  sendTestNotification,
}: BackgroundSettingsCardProps) {
  const [testing, setTesting] = useState(false);
  // The last test's failure, shown here and replaced by the next attempt; the page banner would carry it
  // into every other view long after it stopped being true.
  const [testFailure, setTestFailure] = useState('');
  const locked = !inShell || busy;

  const testNotification = () => {
    setTesting(true);
    setTestFailure('');
    sendTestNotification()
      .then(
        () => onNotice('Test bildirimi işletim sistemine gönderildi.'),
        (error) => setTestFailure(errorText(error)),
      )
      .finally(() => setTesting(false));
  };

  return (
    <section className="settings-card" aria-labelledby="background-settings-title">
      <h2 id="background-settings-title">Arka plan &amp; bildirimler</h2>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Pencere kapandığında arka planda çalış</strong>
          <p>Vantora sistem tepsisinde kalır. Tamamen kapatmak için tepsi menüsünden Çıkış’ı seç.</p>
        </div>
        <SettingSwitch
          label="Pencere kapandığında arka planda çalış"
          checked={settings.keepRunning}
          disabled={locked}
          onChange={(keepRunning) => onChange({ keepRunning })}
        />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Masaüstü bildirimleri</strong>
          <p>
            {updatesSupported
              ? 'WinGet ile bulunan yeni sürümleri bildirir.'
              : 'Otomatik güncelleme taraması şu anda Windows ve WinGet ile sınırlıdır.'}
            {' Test bildirimi Windows ve macOS’ta çalışır.'}
          </p>
        </div>
        <SettingSwitch
          label="Masaüstü bildirimleri"
          checked={settings.notifications}
          disabled={locked}
          onChange={(notifications) => onChange({ notifications })}
        />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Kontrol sıklığı</strong>
          <p>
            {updatesSupported
              ? 'Kontrol, pencere gizliyken de masaüstü servisi tarafından yapılır.'
              : 'WinGet güncelleme taraması bu sistemde kullanılamıyor.'}
          </p>
        </div>
        <select
          className="settings-select"
          aria-label="Güncelleme kontrol sıklığı"
          value={settings.intervalHours}
          disabled={locked || !updatesSupported}
          onChange={(event) => onChange({ intervalHours: Number(event.target.value) })}
        >
          {intervalChoices.map((hours) => (
            <option key={hours} value={hours}>
              {hours} saatte bir
            </option>
          ))}
        </select>
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>Bildirimi dene</strong>
          <p>Bildirim görünümü Windows ve macOS ayarlarına bağlıdır.</p>
        </div>
        <button
          type="button"
          className="button secondary"
          disabled={!inShell || !settings.notifications || testing}
          onClick={testNotification}
        >
          <Bell size={16} aria-hidden="true" />
          Test bildirimi
        </button>
      </div>
      {testFailure ? (
        <div className="banner error" role="alert">
          <CircleAlert size={17} aria-hidden="true" />
          <span className="banner-text">Test bildirimi gönderilemedi: {testFailure}</span>
        </div>
      ) : null}
      {notificationError ? (
        <div className="banner warning" role="status">
          <TriangleAlert size={17} aria-hidden="true" />
          <span className="banner-text">Bildirim gönderilemedi: {notificationError}</span>
        </div>
      ) : null}
      {!inShell ? (
        <p className="settings-closing">Arka plan servisi ve masaüstü bildirimleri uygulama içinde çalışır.</p>
      ) : null}
    </section>
  );
}
