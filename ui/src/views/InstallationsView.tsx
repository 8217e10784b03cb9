import { PageHeading } from '../components/PageHeading';

export function InstallationsView() {
  return (
    <section className="view installations-view">
      <PageHeading
        eyebrow="TÜM ADIMLAR GÖZÜNÜN ÖNÜNDE"
        title="Kurulumlar & İşlemler"
        text="Kurulum, güncelleme ve kaldırma geçmişini takip et."
      />
    </section>
  );
}
