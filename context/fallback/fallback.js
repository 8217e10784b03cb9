// Stand-in page for builds without the web interface: proves the shell channel answers.
const status = document.getElementById("status");
if (window.__VANTORA__) {
  window.__VANTORA__.invoke("get_snapshot").then(
    () => { status.textContent = "Arayüz bu derlemede yok; çekirdek yanıt veriyor."; },
    (error) => { status.textContent = "Arayüz bu derlemede yok. Çekirdek: " + error; });
}
