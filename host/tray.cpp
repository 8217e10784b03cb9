/*
 * Builds the tray icon with its menu and turns clicks on either into actions on the application.
 * The two handlers given to the tray capture the application by reference, so it has to outlive
 * the tray. Scheduler start comes last, once the tray, the identity step and the toast sender have
 * had their turn.
 */
#include "host/tray.hpp"

#include <mutex>
#include <string>

#include "host/icons.hpp"
#include "host/scheduler.hpp"
#include "host/window_rules.hpp"

namespace vantora {

const std::vector<TrayMenuEntry>& tray_menu_entries() {
  static const std::vector<TrayMenuEntry> entries = {
      {"open", "Vantora’i aç"},
      {"check", "Güncellemeleri denetle"},
      {"", ""},
      {"quit", "Çıkış"},
  };
  return entries;
}

void on_tray_menu_event(HostApp& app, std::string_view item_id) {
  if (item_id == "check") {
    request_background_check(app.state());
  } else if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "quit") {
    AppState& state = app.state();
    bool active = false;
    {
      // Only the flag is copied under the lock; showing the window and emitting the event happen
      // after its release.
      std::lock_guard lock(state.queue_mutex);
      active = state.queue.active;
    }
    if (active) {
      show_main_window(app);
      app.emit(close_requested_event, "null");
    } else {
      app.exit_app(0);
    }
  }
}

void on_tray_icon_event(HostApp& app, const TrayIconEvent& event) {
  // Acting on the release alone keeps one click from counting twice, once for the press and once
  // for the release.
  if (event.kind == TrayEventKind::click && event.button == TrayButton::left &&
      event.state == TrayButtonState::up) {
    show_main_window(app);
  }
}

Status setup_tray(HostApp& app, const TraySetup& setup) {
  TraySpec spec;
  spec.id = std::string(tray_id);
  spec.icon_png = std::string(tray_icon_png());
  spec.tooltip = std::string(tray_tooltip);
  spec.menu = tray_menu_entries();
  // Leaves the left click to on_tray_icon_event, which shows the window.
  spec.menu_on_left_click = false;
  spec.on_menu = [&app](const std::string& item_id) { on_tray_menu_event(app, item_id); };
  spec.on_icon_event = [&app](const TrayIconEvent& event) { on_tray_icon_event(app, event); };
  if (Status created = setup.tray->create(spec); !created.ok()) return created;

  Result<AppFolders> folders = setup.folders();
  if (!folders.ok()) return Error{folders.error()};

  if (Status registered = register_notification_identity(folders->data, *setup.identity, *setup.registry);
      !registered.ok()) {
    record_notification_error(app.state(), registered.error());
  }
  // Without a toast facility no sender is installed and set-up still succeeds.
  if (setup.toasts != nullptr) app.set_toast_sender(make_toast_sender(app, *setup.toasts, setup.folders));

  setup.start_scheduler(app);
  return {};
}

}  // namespace vantora
