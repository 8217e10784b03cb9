// Records what the shell delivers so the tests can read it back.
window.probe = { events: [], closeRequests: 0, ready: false };
if (window.__VANTORA__) {
  window.__VANTORA__.listen("probe-event", (payload) => window.probe.events.push(payload));
  window.__VANTORA__.listen("close-requested", () => { window.probe.closeRequests += 1; });
}
document.getElementById("state").textContent = "hazır";
window.probe.ready = true;
