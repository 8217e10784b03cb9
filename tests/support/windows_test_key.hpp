#pragma once
// A registry key of one test under HKEY_CURRENT_USER\Software\Vantora-tests, deleted with everything in
// it when the object goes (Windows only). Values are written raw, so a test can store any type and any
// byte length.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_system.hpp"

namespace vantora::test_support {

class WindowsTestKey {
 public:
  explicit WindowsTestKey(const std::string& name)
      : sub_key_("Software\\Vantora-tests\\" + std::to_string(process_id()) + "-" + name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, wide(sub_key_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~WindowsTestKey() {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(sub_key_).c_str());
  }
  WindowsTestKey(const WindowsTestKey&) = delete;
  WindowsTestKey& operator=(const WindowsTestKey&) = delete;

  // The key as the program names keys: "HKEY_CURRENT_USER\Software\...".
  std::string path() const { return "HKEY_CURRENT_USER\\" + sub_key_; }
  HKEY handle() const { return key_; }

  bool set_raw(const std::string& name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueExW(key_, wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
  }
  // A text value with its terminating NUL counted, as Windows stores them.
  bool set_text(const std::string& name, std::wstring_view text, DWORD type = REG_SZ) {
    std::wstring stored(text);
    return set_raw(name, type, stored.c_str(), static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t)));
  }
  bool set_dword(const std::string& name, DWORD value) { return set_raw(name, REG_DWORD, &value, sizeof value); }

 private:
  std::string sub_key_;
  HKEY key_ = nullptr;
};

}  // namespace vantora::test_support
