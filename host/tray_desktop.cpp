// The tray set-up and the background commands joined to this desktop's platform services. Kept apart
// from host/tray.cpp so that tests of the rules link without the desktop libraries.
#include <memory>

#include "host/dispatcher.hpp"
#include "host/link_opener.hpp"
#include "host/notifications.hpp"
#include "host/scheduler.hpp"
#include "host/tray.hpp"
#include "platform/link_opener.hpp"
#include "platform/notifications.hpp"
#include "platform/registry.hpp"
#include "platform/shell.hpp"
#include "platform/tray.hpp"

namespace vantora {

std::function<Status(HostApp&)> desktop_tray_setup() {
  return [](HostApp& app) -> Status {
    // Made here, on the event-loop thread, and kept for the life of the process: the tray's handlers and
    // the clicks on toasts call into them until the end.
    static TrayFacility* tray = make_desktop_tray().release();
    static IdentityPlatform* identity = make_identity_platform().release();
    static ToastFacility* toasts = make_desktop_toasts(notification_display_name).release();
    TraySetup setup;
    setup.tray = tray;
    setup.identity = identity;
    setup.registry = &system_registry();
    setup.toasts = toasts;
    setup.folders = [] { return resolve_app_folders(notification_app_id); };
    setup.start_scheduler = [](HostApp& running) { start_background_scheduler(running); };
    return setup_tray(app, setup);
  };
}

void add_background_command_bodies(CommandBodies& bodies) {
  bodies.request_background_check = [](HostApp& app) { request_background_check(app.state()); };
  bodies.test_notification = [](AppHandle& app) { return test_notification_blocking(app); };
  static LinkOpener* opener = make_desktop_link_opener().release();
  bodies.open_catalog_link = [](HostApp&, const std::optional<std::string>& tool_id) {
    return open_catalog_link(*opener, tool_id);
  };
}

}  // namespace vantora
