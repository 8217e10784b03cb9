import { PageHeading } from '../components/PageHeading';

export function SettingsView() {
  return (
    <section className="view settings-view">
      <PageHeading
        eyebrow="SENİN ÇALIŞMA ALANIN"
        title="Ayarlar"
        text="Görünümü, sürüm kontrolünü ve yerel verilerini yönet."
      />
    </section>
  );
}
