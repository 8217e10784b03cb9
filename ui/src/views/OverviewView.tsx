export function OverviewView() {
  return (
    <section className="view overview-view">
      <div className="page-heading">
        <div>
          <p className="eyebrow">VANTORA</p>
          <h1>Tek Tıkla Geliştirme Ortamı Kur</h1>
        </div>
      </div>
    </section>
  );
}
