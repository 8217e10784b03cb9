import { PageHeading } from '../components/PageHeading';

export function UpdatesView() {
  return (
    <section className="view updates-view">
      <PageHeading
        eyebrow="ORTAMIN HEP GÜNCEL"
        title="Güncellemeler"
        text="Kurulu araçlarının yeni sürümlerini tek yerden yönet."
      />
    </section>
  );
}
