// The application's folders on Windows: the user's local application-data folder as the shell resolves
// it (Wine's real one, then one with Turkish letters), joined with the identifier.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/shell.hpp"
#include "tests/support/test_system.hpp"
#include "tests/support/windows_shell_folders.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::LocalAppDataFolder;
using test_support::utf8_path;

TEST(WindowsAppFolders, BothAreTheLocalApplicationDataFolderJoinedWithTheId) {
  LocalAppDataFolder as_it_is;
  auto folders = resolve_app_folders("com.kestro.desktop");
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_EQ(folders->data, folders->cache);
  EXPECT_EQ(folders->data.filename(), "com.kestro.desktop");
  EXPECT_TRUE(fs::equivalent(folders->data.parent_path(), utf8_path(*test_support::get_env("LOCALAPPDATA"))));
  EXPECT_FALSE(fs::exists(folders->data));  // resolving creates nothing
}

TEST(WindowsAppFolders, AUserFolderWithTurkishLettersIsKeptExactly) {
  const fs::path local = utf8_path("C:\\users\\Çağrı Işık\\AppData\\Local");
  LocalAppDataFolder redirected(local);
  auto folders = resolve_app_folders("com.kestro.desktop");
  ASSERT_TRUE(folders.ok()) << folders.error();
  EXPECT_EQ(folders->data, local / "com.kestro.desktop");
  EXPECT_EQ(folders->cache, local / "com.kestro.desktop");
}

}  // namespace
}  // namespace vantora
