/*
 * Reads and writes text values of the Windows registry, with UTF-8 on the caller's side. Both
 * operations split the key into a root handle and a sub-key path, then open, use and close that
 * key within the call, so the shared object keeps no state. On reading, a missing key or value is
 * an empty optional, not an error.
 */
#include "platform/registry.hpp"

#include <windows.h>

#include <vector>

#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

struct KeyPath {
  HKEY root;
  std::wstring sub_key;
};

// The root must be spelled exactly as in the table: "HKEY_CURRENT_USER\Software\X" gives that root
// and "Software\X", while "HKCU\Software" gives no value. A key without a backslash means the root
// itself.
std::optional<KeyPath> split_key(std::string_view key) {
  static const std::pair<std::string_view, HKEY> roots[] = {
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {"HKEY_USERS", HKEY_USERS},
  };
  std::size_t slash = key.find('\\');
  std::string_view root = key.substr(0, slash);
  for (const auto& [name, handle] : roots) {
    if (root == name) {
      return KeyPath{handle, slash == std::string_view::npos ? std::wstring() : win::widen(key.substr(slash + 1))};
    }
  }
  return std::nullopt;
}

class WindowsRegistry final : public Registry {
 public:
  Result<std::optional<std::string>> read_string(std::string_view key, std::string_view name) const override {
    auto path = split_key(key);
    if (!path) return Error{"Kayıt defteri anahtarı tanınmadı: " + std::string(key)};
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(path->root, path->sub_key.c_str(), 0, KEY_READ, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (status != ERROR_SUCCESS) return Error{win::error_text(static_cast<DWORD>(status))};

    std::wstring value_name = win::widen(name);
    std::vector<BYTE> data(2048);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(opened, value_name.c_str(), nullptr, &type, data.data(), &size);
    // ERROR_MORE_DATA stores the needed byte count in size. This is a loop because the value can
    // grow again between two calls.
    while (status == ERROR_MORE_DATA) {
      data.resize(size);
      status = RegQueryValueExW(opened, value_name.c_str(), nullptr, &type, data.data(), &size);
    }
    RegCloseKey(opened);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (status != ERROR_SUCCESS) return Error{win::error_text(static_cast<DWORD>(status))};
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
      return Error{"Kayıt defteri değeri metin değil: " + std::string(name)};
    }

    // size counts bytes, and stored text may end with nulls or without one, so the length comes
    // from size and the nulls are trimmed. REG_EXPAND_SZ text keeps its %NAME% parts unexpanded.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    // The trailing nulls are gone by now, so the nulls left are separators: "a\0b\0\0" becomes
    // "a\nb".
    if (type == REG_MULTI_SZ) {
      for (wchar_t& c : text) {
        if (c == L'\0') c = L'\n';
      }
    }
    return std::optional<std::string>(win::narrow(text));
  }

  Status write_string(std::string_view key, std::string_view name, std::string_view value) override {
    auto path = split_key(key);
    if (!path) return Error{"Kayıt defteri anahtarı tanınmadı: " + std::string(key)};
    HKEY created = nullptr;
    // Opens the key if it exists and otherwise creates it, with missing parents.
    LSTATUS status = RegCreateKeyExW(path->root, path->sub_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     &created, nullptr);
    if (status != ERROR_SUCCESS) return Error{win::error_text(static_cast<DWORD>(status))};
    std::wstring wide = win::widen(value);
    // The size is in bytes and includes the terminating null: "ab" is stored as 6 bytes, an empty
    // value as 2. The type becomes REG_SZ whatever it was before.
    status = RegSetValueExW(created, win::widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(created);
    if (status != ERROR_SUCCESS) return Error{win::error_text(static_cast<DWORD>(status))};
    return {};
  }
};

}  // namespace

Registry& system_registry() {
  static WindowsRegistry registry;
  return registry;
}

}  // namespace vantora
