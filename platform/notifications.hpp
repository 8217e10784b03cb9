#pragma once
// Toasts under the application's identity, and what registering that identity needs of the system.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

struct ToastContent {
  std::string app_id;
  std::string title;
  std::string body;  // one line
  std::filesystem::path logo;
  std::string logo_alt;
};

// Why a toast could not be shown: the system's notification service refused, or a file could not be read.
enum class ToastFailureKind { system_api, io };
struct ToastFailure {
  ToastFailureKind kind = ToastFailureKind::system_api;
  std::string text;
};
using ToastStatus = StatusWith<ToastFailure>;

// Runs when the user clicks a toast (on a thread of the system's choosing), with its activation argument.
using ToastActivation = std::function<void(std::optional<std::string> argument)>;

class ToastFacility {
 public:
  virtual ~ToastFacility() = default;
  // Any thread. Returns once the system has the toast; a click later calls `on_activated` once.
  virtual ToastStatus show(const ToastContent& toast, ToastActivation on_activated) = 0;
};

// The desktop's notification service (libnotify on Linux). Make it on the event-loop thread: clicks are
// delivered through that thread's main context.
std::unique_ptr<ToastFacility> make_desktop_toasts(std::string_view app_name);

struct ShortcutSpec {
  std::filesystem::path file;  // where the shortcut is saved
  std::string app_id;
  std::string name;                 // shown in the start menu
  std::filesystem::path target;     // the running executable
  std::filesystem::path icon_ico;   // the shortcut icon (Windows)
  std::filesystem::path icon_png;   // the same picture as PNG (desktops that take no ICO)
};

// The system side of the application identity; every step returns the system's error text.
class IdentityPlatform {
 public:
  virtual ~IdentityPlatform() = default;
  // Creates or replaces the whole file.
  virtual Status write_file(const std::filesystem::path& file, std::string_view bytes) = 0;
  // The folder the start-menu shortcut path starts from; nothing when the user's folder is unknown.
  virtual std::optional<std::filesystem::path> start_menu_root() = 0;
  // The shortcut's path below that folder.
  virtual std::filesystem::path shortcut_relative_path(std::string_view app_id, std::string_view name) = 0;
  virtual Result<std::filesystem::path> current_executable() = 0;
  // Gives the running process the identity and saves the shortcut over any old one.
  virtual Status save_shortcut(const ShortcutSpec& shortcut) = 0;
};

// Linux: the XDG applications folder and a desktop entry named after the application id.
std::unique_ptr<IdentityPlatform> make_identity_platform();

// The desktop entry text for a shortcut (exposed for tests); an error for values a desktop entry cannot hold.
Result<std::string> desktop_entry_text(const ShortcutSpec& shortcut);

}  // namespace vantora
