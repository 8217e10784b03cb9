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

}  // namespace vantora
