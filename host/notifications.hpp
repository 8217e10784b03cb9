#pragma once
// The application's identity for toasts (icon files, the identity's registry values, the start-menu
// shortcut), the toasts themselves and what a click on one does.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "host/app_handle.hpp"
#include "platform/notifications.hpp"
#include "platform/registry.hpp"
#include "platform/shell.hpp"

namespace vantora {

inline constexpr std::string_view notification_app_id = "com.kestro.desktop";
inline constexpr std::string_view notification_display_name = "Vantora";
inline constexpr std::string_view notification_png_name = "notification-icon.png";
inline constexpr std::string_view notification_ico_name = "notification-icon.ico";
inline constexpr std::string_view app_user_model_key =
    "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\com.kestro.desktop";
inline constexpr std::string_view shortcut_name = "Vantora (yerel)";
inline constexpr std::string_view user_folder_missing_text = "Windows kullanıcı dizini bulunamadı.";
inline constexpr std::string_view test_toast_title = "Vantora bildirimleri hazır";
inline constexpr std::string_view test_toast_text = "Yeni araç sürümleri bulunduğunda burada haber vereceğiz.";
inline constexpr std::string_view navigate_updates_event = "navigate-updates";
inline constexpr std::string_view toast_api_error_prefix = "Windows API error: ";
inline constexpr std::string_view toast_io_error_prefix = "IO error: ";
// Between the prefix and the system's own text, which alone tells the user nothing.
inline constexpr std::string_view toast_failed_text = "Masaüstü bildirimi gösterilemedi. Sistem yanıtı: ";

// Writes both icon files, the identity's "DisplayName" and "IconUri", and saves the start-menu shortcut.
// Stops at the first failure with its text; what was done before stays.
Status register_notification_identity(const std::filesystem::path& local_data, IdentityPlatform& platform,
                                      Registry& registry);

using FolderResolver = std::function<Result<AppFolders>()>;

// One toast with the notification icon as its logo; a click runs `on_toast_activated`. A failure reads
// prefix, a Turkish sentence saying the toast was not shown, then the system's text.
Status show_toast(HostApp& app, ToastFacility& toasts, const FolderResolver& folders, std::string_view title,
                  std::string_view body);

// The toast sender the application handle uses once set-up has installed it.
ToastSender make_toast_sender(HostApp& app, ToastFacility& toasts, FolderResolver folders);

// A click on a toast, on whatever thread the system uses: the main window comes forward and the page
// opens its updates view. The activation argument carries nothing the program uses.
void on_toast_activated(HostApp& app, const std::optional<std::string>& argument);

// The command `test_notification`'s blocking step; it shows the toast whatever `notifications` says.
Status test_notification_blocking(AppHandle& app);

}  // namespace vantora
