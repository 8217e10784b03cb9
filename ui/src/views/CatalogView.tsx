import { PageHeading } from '../components/PageHeading';

export function CatalogView() {
  return (
    <section className="view catalog-view">
      <PageHeading eyebrow="GELİŞTİRİCİ ARAÇLARI" title="Araçlar" text="Araçlarını keşfet, kur ve güncel tut." />
    </section>
  );
}
