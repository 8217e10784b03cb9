// Start-up on Windows with the program's own folder resolver, for a user whose folder has Turkish
// letters: the folders, the database and the stored queue end up exactly there.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/store.hpp"
#include "host/app_handle.hpp"
#include "host/setup.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_system.hpp"
#include "tests/support/windows_shell_folders.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

TEST(WindowsSetup, FoldersAndDatabaseGoUnderAUserFolderWithTurkishLetters) {
  testing_support::TempFolder local("Local", test_support::utf8_path("C:\\users\\Çağrı Işık\\AppData"));
  test_support::LocalAppDataFolder redirected(local.path());
  test_support::FakeShell shell;
  HostApp app(shell);
  SetupSteps steps = default_setup_steps();
  steps.setup_tray = [](HostApp&) { return Status{}; };
  Status started = setup_app(app, steps);
  ASSERT_TRUE(started.ok()) << started.error();

  const fs::path folder = local.path() / "com.kestro.desktop";
  EXPECT_EQ(app.state().db_path, folder / "kestro.sqlite3");
  EXPECT_EQ(app.state().cache_dir, folder);
  Result<StoreConnection> connection = open_store(folder / "kestro.sqlite3");
  ASSERT_TRUE(connection.ok()) << connection.error();
  Result<Snapshot> stored = load_snapshot(*connection);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, Snapshot{});
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vantora
