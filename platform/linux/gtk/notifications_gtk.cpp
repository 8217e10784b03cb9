// Toasts through the desktop notification service (libnotify). A click is the notification's "default"
// action. Each notification object is kept until the service reports it closed: dropped earlier, its
// click would never reach us.
#include <libnotify/notify.h>

#include <mutex>
#include <string>
#include <utility>

#include "platform/notifications.hpp"

namespace vantora {
namespace {

void run_activation(NotifyNotification*, char*, gpointer data) {
  (*static_cast<ToastActivation*>(data))(std::nullopt);
}

void free_activation(gpointer data) { delete static_cast<ToastActivation*>(data); }

// Drops the reference taken for the notification's life on the service.
void release_on_close(NotifyNotification* notification, gpointer) { g_object_unref(notification); }

ToastFailure failure_from(GError* error) {
  ToastFailure failure;
  if (error == nullptr) {
    failure.text = "bildirim hizmeti yanıt vermedi";
    return failure;
  }
  failure.kind = error->domain == G_IO_ERROR ? ToastFailureKind::io : ToastFailureKind::system_api;
  failure.text = error->message;
  g_error_free(error);
  return failure;
}

class LibnotifyToasts final : public ToastFacility {
 public:
  explicit LibnotifyToasts(std::string_view app_name) {
    if (!notify_is_initted()) notify_init(std::string(app_name).c_str());
    // Connects to the service now, on the calling (event-loop) thread, so the service's signals (clicks,
    // closes) are delivered through its main context whichever thread shows a toast later.
    GList* caps = notify_get_server_caps();
    g_list_free_full(caps, g_free);
  }

  ToastStatus show(const ToastContent& toast, ToastActivation on_activated) override {
    // libnotify keeps process-wide state; our own callers take turns.
    std::lock_guard lock(mutex_);
    const std::string logo = toast.logo.string();
    NotifyNotification* notification =
        notify_notification_new(toast.title.c_str(), toast.body.c_str(), logo.empty() ? nullptr : logo.c_str());
    if (notification == nullptr) return ToastFailure{ToastFailureKind::system_api, "bildirim oluşturulamadı"};
    notify_notification_set_app_name(notification, toast.logo_alt.c_str());
    notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(toast.app_id.c_str()));
    if (!logo.empty()) notify_notification_set_hint(notification, "image-path", g_variant_new_string(logo.c_str()));
    notify_notification_add_action(notification, "default", "Aç", NOTIFY_ACTION_CALLBACK(run_activation),
                                   new ToastActivation(std::move(on_activated)), free_activation);
    g_signal_connect(notification, "closed", G_CALLBACK(release_on_close), nullptr);

    // Our own reference while showing; the first one now belongs to the "closed" handler.
    g_object_ref(notification);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    if (!shown) g_object_unref(notification);  // no "closed" will come for a toast never shown
    g_object_unref(notification);
    if (shown) return {};
    return failure_from(error);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<ToastFacility> make_desktop_toasts(std::string_view app_name) {
  return std::make_unique<LibnotifyToasts>(app_name);
}

}  // namespace vantora
