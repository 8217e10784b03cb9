// The application's data and cache folders by the XDG base-directory rules.
#include <cstdlib>
#include <string>

#include "platform/shell.hpp"

namespace vantora {
namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the fallback under $HOME applies.
Result<std::filesystem::path> xdg_base(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return Error{std::string("Uygulama klasörü bulunamadı: ") + variable + " ve HOME tanımlı değil."};
  }
  return std::filesystem::path(home) / home_relative;
}

}  // namespace

Result<AppFolders> resolve_app_folders(std::string_view app_id) {
  auto data = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!data) return Error{data.error()};
  auto cache = xdg_base("XDG_CACHE_HOME", ".cache");
  if (!cache) return Error{cache.error()};
  return AppFolders{*data / std::string(app_id), *cache / std::string(app_id)};
}

}  // namespace vantora
