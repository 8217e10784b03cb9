/*
 * Builds the program's fixed description from compiled-in values and answers whether a page may
 * make a given shell call. The builder turns the command table into one permission entry per key,
 * tied to the main window and to local content. The permission check later reads those entries
 * from the finished context and changes nothing.
 */
#include "context/app_context.hpp"

#include <algorithm>
#include <array>

#ifndef VANTORA_UPDATE_ENDPOINT
#define VANTORA_UPDATE_ENDPOINT ""
#endif
#ifndef VANTORA_UPDATE_PUBKEY
#define VANTORA_UPDATE_PUBKEY ""
#endif

namespace vantora {
namespace {

// Used both as the window's label and as the window in each permission entry. The two must agree,
// or every shell call from the page is refused.
constexpr std::string_view kMainWindow = "main";

// What the page may call of the shell: exactly the calls the web interface makes (version query, event
// subscriptions, self-update, restart) and the two its bindings also hold. Notifications and links are
// not here: the page asks the program for those through its own commands.
constexpr std::array<std::string_view, 11> kAllowedShellCommands = {
    "plugin:app|name",          "plugin:app|version",        "plugin:app|identifier",
    "plugin:event|listen",      "plugin:event|unlisten",     "plugin:resources|close",
    "plugin:updater|check",     "plugin:updater|download",   "plugin:updater|download_and_install",
    "plugin:updater|install",   "plugin:process|restart",
};

}  // namespace

// default-src covers fetch directives not listed here, such as font-src. base-uri and form-action
// do not fall back to it, so they are spelled out. Each piece but the last must end in "; " to
// keep the joined directives apart.
std::string content_security_policy() {
  return "default-src 'self'; "
         "connect-src 'self' ipc: vantora://localhost; "
         "img-src 'self' data:; "
         "style-src 'self' 'unsafe-inline'; "
         "script-src 'self'; "
         "base-uri 'self'; "
         "form-action 'none'; "
         "frame-src 'none'";
}

std::string_view default_update_endpoint() { return VANTORA_UPDATE_ENDPOINT; }
std::string_view default_update_pubkey() { return VANTORA_UPDATE_PUBKEY; }

AppContext build_app_context(AssetTable assets) {
  AppContext context{AppConfig{}, assets, PackageInfo{}, {}, {}};
  AppConfig& config = context.config;
  config.app_display_name = "Vantora";
  config.version = "0.1.0";
  config.identifier = "com.kestro.desktop";

  WindowOptions window;
  window.label = std::string(kMainWindow);
  // Written without a leading slash; make_shell_config adds it to form the asset key
  // "/index.html".
  window.address = "index.html";
  window.title = "Vantora — Geliştirmeye hazır.";
  window.width = 1440;
  window.height = 980;
  window.min_width = 1024;
  window.min_height = 700;
  window.center = true;
  window.background_color = "#edf1f6";
  config.windows.push_back(std::move(window));

  config.csp = content_security_policy();

  // An empty endpoint is left out, so the list holds either nothing or one usable entry.
  if (!default_update_endpoint().empty()) config.updater.endpoints.emplace_back(default_update_endpoint());
  config.updater.pubkey = std::string(default_update_pubkey());
  config.updater.install_mode = "passive";

  for (std::string_view key : kAllowedShellCommands) {
    context.allowed_commands.push_back(AllowedCommand{std::string(key), std::string(kMainWindow), true});
  }

  // The version is also set in `config.version` above; change both together.
  context.package = PackageInfo{"Vantora", "0.1.0", "Kestro", "Local developer environment setup manager", "kestro"};
  return context;
}

bool shell_command_allowed(const AppContext& context, std::string_view key, std::string_view window_label,
                           bool from_local_content) {
  if (std::find(context.denied_commands.begin(), context.denied_commands.end(), key) !=
      context.denied_commands.end()) {
    return false;
  }
  // Key and window are compared for equality, without wildcards. "plugin:app|version" from "main"
  // with local content passes; the same key from another label, or from foreign content while
  // `local_only` is set, does not.
  return std::any_of(context.allowed_commands.begin(), context.allowed_commands.end(),
                     [&](const AllowedCommand& entry) {
                       return entry.key == key && entry.window_pattern == window_label &&
                              (from_local_content || !entry.local_only);
                     });
}

}  // namespace vantora
