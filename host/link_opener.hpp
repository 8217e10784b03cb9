#pragma once
// The command `open_catalog_link`: the page names a link by identifier and the program opens the address
// it holds for it; the page can never hand over an address of its own.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/link_opener.hpp"

namespace vantora {

// The same addresses the web interface holds for these links.
inline constexpr std::string_view winget_repository_url = "https://github.com/microsoft/winget-pkgs";
inline constexpr std::string_view flutter_guide_url = "https://docs.flutter.dev/get-started/install/windows";
inline constexpr std::string_view laravel_guide_url = "https://laravel.com/docs/installation";
inline constexpr std::string_view link_refused_text = "Katalog dışı bağlantı reddedildi.";
inline constexpr std::string_view link_open_failed_text = "Bağlantı varsayılan tarayıcıda açılamadı. Sistem yanıtı: ";

// The address for an identifier: null → the package-manifest repository, "flutter" and "laravel" → their
// guides, a catalog tool id → its licence page (exact, case-sensitive); anything else is refused.
Result<std::string> catalog_link_address(const std::optional<std::string>& tool_id);

// Opens that address with the default handler. A failure says so in Turkish, followed by the opener's text.
Status open_catalog_link(LinkOpener& opener, const std::optional<std::string>& tool_id);

}  // namespace vantora
