import { RefreshCw } from 'lucide-react';
import { useApp } from '../app/AppContext';
import { PageHeading } from '../components/PageHeading';
import { CatalogBlock } from './CatalogBlock';

export function CatalogView() {
  const app = useApp();
  return (
    <section className="view catalog-view">
      <PageHeading eyebrow="GELİŞTİRİCİ ARAÇLARI" title="Araçlar" text="Araçlarını keşfet, kur ve güncel tut.">
        <button type="button" className="button secondary" disabled={app.scanning} onClick={app.rescanSystem}>
          <RefreshCw size={15} className={app.scanning ? 'spin' : undefined} aria-hidden="true" />
          {app.scanning ? 'Taranıyor...' : 'Sistemi tara'}
        </button>
      </PageHeading>
      <CatalogBlock />
    </section>
  );
}
