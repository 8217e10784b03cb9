#pragma once
// The tray icon and its menu, built at the end of set-up together with the notification identity and the
// scheduler thread; and what clicks on the icon and the menu do.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_handle.hpp"
#include "host/notifications.hpp"
#include "platform/notifications.hpp"
#include "platform/registry.hpp"
#include "platform/tray.hpp"

namespace vantora {

inline constexpr std::string_view tray_id = "vantora-tray";
inline constexpr std::string_view tray_tooltip = "Vantora · Araçların güncel kalsın";

// "open", "check", a separator, "quit", with their texts.
const std::vector<TrayMenuEntry>& tray_menu_entries();

// "check" asks the scheduler for a check; "open" shows the window; "quit" exits with 0, or while an
// operation runs shows the window and asks the page through "close-requested". Other ids do nothing.
void on_tray_menu_event(HostApp& app, std::string_view item_id);

// Only the release of a left click shows the window.
void on_tray_icon_event(HostApp& app, const TrayIconEvent& event);

struct TraySetup {
  TrayFacility* tray = nullptr;
  IdentityPlatform* identity = nullptr;
  Registry* registry = nullptr;
  ToastFacility* toasts = nullptr;  // the toast sender is installed once the identity step has run
  FolderResolver folders;
  std::function<void(HostApp&)> start_scheduler;
};

// The set-up's last step: tray, local-data folder, notification identity (its failure is only recorded
// as the update status's `notificationError`), toasts, scheduler thread. A tray or folder failure ends
// start-up with its text.
Status setup_tray(HostApp& app, const TraySetup& setup);

// The set-up step with this desktop's tray, notification service and identity, the machine's registry,
// the application's folders and the real scheduler thread (defined apart, with the desktop libraries).
struct CommandBodies;
std::function<Status(HostApp&)> desktop_tray_setup();
// The bodies of `request_background_check`, `test_notification` and `open_catalog_link` (the desktop's
// link opener).
void add_background_command_bodies(CommandBodies& bodies);

}  // namespace vantora
