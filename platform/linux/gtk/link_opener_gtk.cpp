// Links go to the desktop's default handler for the address's scheme, started by GIO without a shell
// and without waiting for the browser.
#include <gio/gio.h>

#include <string>

#include "platform/link_opener.hpp"

namespace vantora {
namespace {

class GioLinkOpener final : public LinkOpener {
 public:
  Status open(std::string_view url) override {
    const std::string address(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    std::string text = error != nullptr ? error->message : "bağlantı açılamadı";
    if (error != nullptr) g_error_free(error);
    return Error{text};
  }
};

}  // namespace

std::unique_ptr<LinkOpener> make_desktop_link_opener() { return std::make_unique<GioLinkOpener>(); }

}  // namespace vantora
