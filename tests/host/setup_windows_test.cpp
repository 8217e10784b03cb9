// Start-up on Windows with the program's own folder resolver, for a user whose folder has Turkish
// letters: the folders, the database and the stored queue end up exactly there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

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

TEST(WindowsSetup, AFolderThatCannotBeMadeIsNamedInUtf8WithTheSystemsReason) {
  testing_support::TempFolder user("AppData", test_support::utf8_path("C:\\users\\Çağrı Işık"));
  // Local AppData names a plain file, so the program's folder cannot be made under it.
  const fs::path local = user.path() / "Local";
  std::ofstream(local) << "x";
  test_support::LocalAppDataFolder redirected(local);
  test_support::FakeShell shell;
  HostApp app(shell);
  SetupSteps steps = default_setup_steps();
  steps.setup_tray = [](HostApp&) { return Status{}; };
  Status started = setup_app(app, steps);
  ASSERT_FALSE(started.ok());

  const std::string folder = test_support::utf8(local / "com.kestro.desktop") + ": ";
  ASSERT_EQ(started.error().rfind(folder, 0), 0u) << started.error();
  EXPECT_GT(started.error().size(), folder.size());
  // Start-up failures reach the page and the log as JSON, whose strict writer refuses anything but UTF-8.
  EXPECT_NO_THROW((void)nlohmann::json(started.error()).dump()) << started.error();
  EXPECT_EQ(app.try_state(), nullptr);
}

}  // namespace
}  // namespace vantora
