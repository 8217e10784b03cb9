export function OperationsPanel() {
  return (
    <section className="panel operations-panel">
      <h2>Kurulum İşlemleri</h2>
    </section>
  );
}
