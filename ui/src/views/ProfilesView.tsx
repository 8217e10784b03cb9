export function ProfilesView() {
  return (
    <section className="view profiles-view">
      <div className="page-heading">
        <div>
          <p className="eyebrow">VANTORA</p>
          <h1>Hazır Ortamlar</h1>
        </div>
      </div>
    </section>
  );
}
