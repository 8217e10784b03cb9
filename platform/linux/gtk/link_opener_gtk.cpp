// Links go to the desktop's default handler for the address's scheme, started by GIO without a shell
// and without waiting for the browser, with the user's environment rather than the allocator settings
// made for the page's process.
#include <gio/gio.h>

#include <string>

#include "platform/link_opener.hpp"
#include "platform/linux/web_process_environment.hpp"

namespace vantora {
namespace {

class GioLinkOpener final : public LinkOpener {
 public:
  Status open(std::string_view url) override {
    const std::string address(url);
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const WebProcessVariable& variable : web_process_environment_changes()) {
      if (variable.user_value) {
        g_app_launch_context_setenv(context, variable.name.c_str(), variable.user_value->c_str());
      } else {
        g_app_launch_context_unsetenv(context, variable.name.c_str());
      }
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(address.c_str(), context, &error);
    g_object_unref(context);
    if (launched) return {};
    std::string text = error != nullptr ? error->message : "bağlantı açılamadı";
    if (error != nullptr) g_error_free(error);
    return Error{text};
  }
};

}  // namespace

std::unique_ptr<LinkOpener> make_desktop_link_opener() { return std::make_unique<GioLinkOpener>(); }

}  // namespace vantora
