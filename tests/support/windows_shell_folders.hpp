#pragma once
// Points the current user's "Local AppData" shell folder at another folder while the object lives, as a
// user folder of another name would be (Windows only), or, made without a folder, keeps it as it is. The
// shell folders belong to the whole Wine session, which the test programs share: a named mutex keeps
// two tests that use them from overlapping.
#include <windows.h>

#include <filesystem>
#include <vector>

namespace vantora::test_support {

class LocalAppDataFolder {
 public:
  LocalAppDataFolder() : turn_(CreateMutexW(nullptr, FALSE, L"Local\\vantora-tests-local-appdata")) {
    WaitForSingleObject(turn_, INFINITE);
  }
  explicit LocalAppDataFolder(const std::filesystem::path& folder) : LocalAppDataFolder() {
    RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                  KEY_ALL_ACCESS, &key_);
    DWORD size = 0;
    if (RegQueryValueExW(key_, L"Local AppData", nullptr, &previous_type_, nullptr, &size) == ERROR_SUCCESS) {
      previous_.resize(size);
      had_previous_ = RegQueryValueExW(key_, L"Local AppData", nullptr, &previous_type_, previous_.data(), &size) ==
                      ERROR_SUCCESS;
    }
    const std::wstring text = folder.wstring();
    RegSetValueExW(key_, L"Local AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  ~LocalAppDataFolder() {
    if (key_ != nullptr) {
      if (had_previous_) {
        RegSetValueExW(key_, L"Local AppData", 0, previous_type_, previous_.data(),
                       static_cast<DWORD>(previous_.size()));
      } else {
        RegDeleteValueW(key_, L"Local AppData");
      }
      RegCloseKey(key_);
    }
    ReleaseMutex(turn_);
    CloseHandle(turn_);
  }
  LocalAppDataFolder(const LocalAppDataFolder&) = delete;
  LocalAppDataFolder& operator=(const LocalAppDataFolder&) = delete;

 private:
  HANDLE turn_;
  HKEY key_ = nullptr;
  std::vector<BYTE> previous_;
  DWORD previous_type_ = REG_EXPAND_SZ;
  bool had_previous_ = false;
};

}  // namespace vantora::test_support
