/*
 * Registers the application's toast identity, shows toasts under it and reacts to clicks on them.
 * Registration writes the icon files first, then the registry values and the shortcut that refer
 * to them. A toast later uses the same id and the PNG left by registration, so both must work with
 * the same data folder. A click brings the main window forward and then tells the page where to
 * go.
 */
#include "host/notifications.hpp"

#include <utility>

#include "base/path_text.hpp"
#include "host/icons.hpp"
#include "host/window_rules.hpp"

namespace vantora {

Status register_notification_identity(const std::filesystem::path& local_data, IdentityPlatform& platform,
                                      Registry& registry) {
  const std::filesystem::path png = local_data / notification_png_name;
  const std::filesystem::path ico = local_data / notification_ico_name;
  if (Status written = platform.write_file(png, notification_icon_png()); !written.ok()) return written;
  if (Status written = platform.write_file(ico, notification_icon_ico()); !written.ok()) return written;

  if (Status set = registry.write_string(app_user_model_key, "DisplayName", notification_display_name); !set.ok()) {
    return set;
  }
  if (Status set = registry.write_string(app_user_model_key, "IconUri", path_text(png)); !set.ok()) return set;

  std::optional<std::filesystem::path> root = platform.start_menu_root();
  if (!root) return Error{std::string(user_folder_missing_text)};
  ShortcutSpec shortcut;
  shortcut.file = *root / platform.shortcut_relative_path(notification_app_id, shortcut_name);
  Result<std::filesystem::path> exe = platform.current_executable();
  if (!exe.ok()) return Error{exe.error()};
  // This id must equal the last part of `app_user_model_key` and the id in each toast, since
  // Windows uses it to connect a toast with its registered name and icon.
  shortcut.app_id = std::string(notification_app_id);
  shortcut.name = std::string(shortcut_name);
  shortcut.target = std::move(exe.value());
  shortcut.icon_ico = ico;
  shortcut.icon_png = png;
  return platform.save_shortcut(shortcut);
}

Status show_toast(HostApp& app, ToastFacility& toasts, const FolderResolver& folders, std::string_view title,
                  std::string_view body) {
  // The folder is resolved anew for each toast; if that fails, no toast is attempted.
  Result<AppFolders> resolved = folders();
  if (!resolved.ok()) return Error{resolved.error()};
  ToastContent toast;
  toast.app_id = std::string(notification_app_id);
  toast.title = std::string(title);
  toast.body = std::string(body);
  toast.logo = resolved->data / notification_png_name;
  toast.logo_alt = std::string(notification_display_name);
  // The click handler keeps a reference to `app` and can run long after this function has
  // returned, so `app` must outlive the toasts.
  const ToastStatus shown =
      toasts.show(toast, [&app](std::optional<std::string> argument) { on_toast_activated(app, argument); });
  if (shown) return {};
  const ToastFailure& failure = shown.error();
  // For example, a failure of a kind other than `io` with the text "X" gives "Windows API error:
  // Masaüstü bildirimi gösterilemedi. Sistem yanıtı: X".
  const std::string_view prefix = failure.kind == ToastFailureKind::io ? toast_io_error_prefix : toast_api_error_prefix;
  return Error{std::string(prefix) + std::string(toast_failed_text) + failure.text};
}

ToastSender make_toast_sender(HostApp& app, ToastFacility& toasts, FolderResolver folders) {
  // The sender owns its copy of the resolver but only refers to `app` and `toasts`, which must
  // outlive it.
  return [&app, &toasts, folders = std::move(folders)](std::string_view title, std::string_view body) {
    return show_toast(app, toasts, folders, title, body);
  };
}

void on_toast_activated(HostApp& app, const std::optional<std::string>&) {
  show_main_window(app);
  app.emit(navigate_updates_event, "null");
}

Status test_notification_blocking(AppHandle& app) { return app.show_toast(test_toast_title, test_toast_text); }

}  // namespace vantora
