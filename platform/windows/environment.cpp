/*
 * Reads one environment variable as text and keeps an unset variable (no value) apart from an
 * empty one (empty text).
 */
#include "platform/environment.hpp"

#include <windows.h>

#include "platform/windows/win_text.hpp"

namespace vantora {

std::optional<std::string> environment_variable(std::string_view name) {
  std::wstring wide_name = win::widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  // The first size counts the terminating null, this second result does not: "abc" gives 4, then
  // 3, so the resize drops it.
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  // A value that is not valid UTF-16 counts as unset.
  return win::narrow_strict(value);
}

}  // namespace vantora
