#pragma once
// The application's fixed, compiled-in description: who it is, its one window, the page's security
// policy, what the page may call of the shell, the self-update feed and the embedded page files.
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.hpp"

namespace vantora {

struct WindowOptions {
  std::string label;
  std::string address;  // page of the asset table
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  std::string background_color;  // "#rrggbb", opaque
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the minisign public key file
  std::string install_mode;
};

struct AppConfig {
  std::string app_display_name;
  std::string version;
  std::string identifier;
  std::vector<WindowOptions> windows;
  std::string csp;
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// One shell command the page may call, and from where.
struct AllowedCommand {
  std::string key;             // "plugin:<plugin>|<command>"
  std::string window_pattern;  // label of the windows that may call it
  bool local_only = true;      // only the app's own (embedded) pages
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
  PackageInfo package;
  std::vector<AllowedCommand> allowed_commands;
  std::vector<std::string> denied_commands;
};

AppContext build_app_context(AssetTable assets);

// The page's security policy, directives in fixed order.
std::string content_security_policy();

// Whether a page may call this shell command. Refused unless the key is in the table, the calling window's
// label matches and the page is the app's own content; the denied table wins over the allowed one.
bool shell_command_allowed(const AppContext& context, std::string_view key, std::string_view window_label,
                           bool from_local_content);

// Build-time settings of the self-update feed (CMake cache variables with the product's defaults).
std::string_view default_update_endpoint();
std::string_view default_update_pubkey();

}  // namespace vantora
