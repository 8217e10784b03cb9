export function SelectionPanel() {
  return (
    <section className="panel selected-panel">
      <h2>Seçili Kurulum</h2>
    </section>
  );
}
