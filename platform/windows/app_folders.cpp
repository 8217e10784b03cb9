// The application's folders on Windows: both are the user's local application-data folder joined with
// the application's identifier; they are resolved (and created by the caller) separately all the same.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "platform/shell.hpp"
#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

Result<std::filesystem::path> local_app_data() {
  wchar_t* folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    if (folder != nullptr) CoTaskMemFree(folder);
    return Error{"Uygulama klasörü bulunamadı: " + win::error_text(static_cast<DWORD>(result))};
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

Result<AppFolders> resolve_app_folders(std::string_view app_id) {
  auto data = local_app_data();
  if (!data) return Error{data.error()};
  auto cache = local_app_data();
  if (!cache) return Error{cache.error()};
  const std::wstring id = win::widen(app_id);
  return AppFolders{*data / id, *cache / id};
}

}  // namespace vantora
