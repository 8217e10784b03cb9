// The application identity on Windows under Wine: icon files, the identity's registry values, the
// process's explicit AppUserModelID and the Start-menu shortcut saved through the shell-link objects.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/icons.hpp"
#include "host/notifications.hpp"
#include "platform/registry.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_system.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::utf8;
using test_support::utf8_path;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring this_program() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return path;
}

// What a saved shortcut holds, read back through the same shell-link objects.
struct SavedShortcut {
  HRESULT loaded = E_FAIL;
  std::wstring target;
  std::wstring icon;
  int icon_index = -1;
};

SavedShortcut load_shortcut(const fs::path& file) {
  SavedShortcut saved;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persisted = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted)))) {
      saved.loaded = persisted->Load(file.c_str(), STGM_READ);
      persisted->Release();
    }
    wchar_t text[MAX_PATH * 4] = {};
    if (SUCCEEDED(link->GetPath(text, MAX_PATH * 4, nullptr, 0))) saved.target = text;
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 4, &saved.icon_index))) saved.icon = text;
    link->Release();
  }
  CoUninitialize();
  return saved;
}

TEST(WindowsIdentity, RegistersFilesRegistryValuesProcessIdAndShortcut) {
  testing_support::TempFolder folder("vantora-identity");
  // A user whose folders have Turkish letters.
  const fs::path user = folder.path() / utf8_path("Çağrı Işık");
  const fs::path local_data = user / "AppData" / "Local" / "com.kestro.desktop";
  const fs::path roaming = user / "AppData" / "Roaming";
  const fs::path programs = roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs";
  fs::create_directories(local_data);
  fs::create_directories(programs);
  test_support::ScopedEnv env("APPDATA", utf8(roaming));

  auto platform = make_identity_platform();
  for (int start = 0; start < 2; ++start) {
    Status registered = register_notification_identity(local_data, *platform, system_registry());
    ASSERT_TRUE(registered.ok()) << registered.error();
  }

  EXPECT_EQ(read_file(local_data / "notification-icon.png"), notification_icon_png());
  EXPECT_EQ(read_file(local_data / "notification-icon.ico"), notification_icon_ico());
  const std::string key(app_user_model_key);
  EXPECT_EQ(system_registry().read_string(key, "DisplayName").value(), std::optional<std::string>("Vantora"));
  EXPECT_EQ(system_registry().read_string(key, "IconUri").value(),
            std::optional<std::string>(utf8(local_data / "notification-icon.png")));

  const fs::path shortcut = programs / "Vantora (yerel).lnk";
  ASSERT_TRUE(fs::exists(shortcut));
  const SavedShortcut saved = load_shortcut(shortcut);
  ASSERT_TRUE(SUCCEEDED(saved.loaded));
  EXPECT_TRUE(fs::equivalent(saved.target, this_program()));
  EXPECT_TRUE(fs::equivalent(saved.icon, local_data / "notification-icon.ico"));
  EXPECT_EQ(saved.icon_index, 0);
  // The AppUserModelID cannot be read back here: Wine accepts both the process's explicit id and the
  // shortcut's property but keeps neither (GetCurrentProcessExplicitAppUserModelID answers E_NOTIMPL, the
  // link's property store loses the value). The calls succeeding is all Wine shows.
}

TEST(WindowsIdentity, WithoutAppDataTheFilesAndValuesAreThereButNoShortcut) {
  testing_support::TempFolder folder("vantora-identity");
  test_support::ScopedEnv env;
  env.unset("APPDATA");
  auto platform = make_identity_platform();
  Status registered = register_notification_identity(folder.path(), *platform, system_registry());
  ASSERT_FALSE(registered.ok());
  EXPECT_EQ(registered.error(), "Windows kullanıcı dizini bulunamadı.");
  EXPECT_TRUE(fs::exists(folder.path() / "notification-icon.ico"));
  EXPECT_EQ(system_registry().read_string(std::string(app_user_model_key), "IconUri").value(),
            std::optional<std::string>(utf8(folder.path() / "notification-icon.png")));
}

}  // namespace
}  // namespace vantora
