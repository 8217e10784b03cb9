// Web addresses go to the default browser through the shell's "open" verb. Only the program's own
// https addresses ever reach it.
#include <windows.h>
#include <shellapi.h>

#include "platform/link_opener.hpp"
#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

class ShellLinkOpener final : public LinkOpener {
 public:
  Status open(std::string_view url) override {
    const std::wstring address = win::widen(url);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) > 32) return {};
    return Error{win::error_text(GetLastError())};
  }
};

}  // namespace

std::unique_ptr<LinkOpener> make_desktop_link_opener() { return std::make_unique<ShellLinkOpener>(); }

}  // namespace vantora
