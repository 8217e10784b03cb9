import { OverviewHero } from '../components/OverviewHero';
import { CatalogBlock } from './CatalogBlock';

export function OverviewView() {
  return (
    <section className="view overview-view">
      <OverviewHero />
      <CatalogBlock overview />
    </section>
  );
}
