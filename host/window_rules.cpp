/*
 * Brings the main window forward and decides whether a close request goes through, testing in turn
 * for missing state, the keep-running setting and a running operation.
 */
#include "host/window_rules.hpp"

#include <mutex>

namespace vantora {

void show_main_window(HostApp& app) {
  Shell& shell = app.shell();
  shell.show_window();
  shell.unminimize_window();
  shell.focus_window();
}

bool on_window_close_request(HostApp& app) {
  AppState* state = app.try_state();
  if (state == nullptr) return true;

  bool keep_running = false;
  {
    // The two locks are taken one after the other and not nested, so no lock order arises here.
    std::lock_guard lock(state->background_state->settings_mutex);
    keep_running = state->background_state->settings.keepRunning;
  }
  if (keep_running) {
    app.shell().hide_window();
    return false;
  }

  bool active = false;
  {
    std::lock_guard lock(state->queue_mutex);
    active = state->queue.active;
  }
  if (active) {
    app.emit(close_requested_event, "null");
    return false;
  }
  return true;
}

}  // namespace vantora
