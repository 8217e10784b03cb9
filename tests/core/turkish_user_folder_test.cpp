// The store, the inventory scan and an install job with the application's folders under a user folder
// with Turkish letters, as "C:\Users\Çağrı Işık\AppData\Local\com.kestro.desktop" is on a Turkish
// machine. The Windows test run uses code page 1254: every path must reach SQLite, WinGet's command
// line and the texts as UTF-8, never through the ANSI code page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/admission.hpp"
#include "core/catalog.hpp"
#include "core/inventory.hpp"
#include "core/runner.hpp"
#include "core/store.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_system.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::sim_installed;
using test_support::sim_source;
using test_support::utf8;
using test_support::utf8_path;
using test_support::WingetSim;
using testing_support::FakeApp;
using testing_support::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The user's local application-data folder, named with Turkish letters: on Windows the real place under
// C:\users (one folder per test below it), on Linux a temporary folder of the same shape.
class TurkishUserFolder {
 public:
  TurkishUserFolder()
#ifdef _WIN32
      : scratch_("vantora-tr", utf8_path("C:\\users\\Çağrı Işık\\AppData\\Local")),
        local_(scratch_.path()) {
  }
#else
      : scratch_("vantora-tr"), local_(scratch_.path() / utf8_path("Çağrı Işık") / "AppData" / "Local") {
    fs::create_directories(local_);
  }
#endif
  const fs::path& local() const { return local_; }
  // The application's own folder below it, created.
  fs::path app_folder() const {
    const fs::path folder = local_ / "com.kestro.desktop";
    fs::create_directories(folder);
    return folder;
  }

 private:
  TempFolder scratch_;
  fs::path local_;
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The simulator's runs as a failure message shows them: verb and exit code, in start order.
std::string runs_of(const WingetSim& sim) {
  std::string text = "\nWinGet runs:";
  for (const auto& run : sim.invocations()) {
    text += " " + run.verb + "=" + (run.exitCode ? std::to_string(*run.exitCode) : std::string("(no end)"));
  }
  return text;
}

Tool catalog_tool(std::string_view id) {
  Result<std::vector<Tool>> tools = load_catalog();
  return *find_tool(*tools, id);
}

TEST(TurkishUserFolder, StoreKeepsTheQueueThere) {
  TurkishUserFolder user;
  const fs::path db_path = user.app_folder() / "kestro.sqlite3";
  Snapshot queue;
  Job job;
  job.id = "1700000000000-0";
  job.toolId = "git";
  job.status = "succeeded";
  job.message = "Kurulum doğrulandı.";
  job.logs = {"Çıktı: " + utf8(db_path)};
  job.createdAt = 1700000000000;
  queue.jobs.push_back(job);
  ASSERT_TRUE(save_snapshot(db_path, queue).ok());

  Result<StoreConnection> connection = open_store(db_path);
  ASSERT_TRUE(connection.ok()) << connection.error();
  Result<Snapshot> loaded = load_snapshot(*connection);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, queue);
  // The file is where the path says, not in a folder whose name was spelled in another code page.
  EXPECT_THAT(names_in(user.local()), ElementsAre("com.kestro.desktop"));
  EXPECT_THAT(names_in(user.app_folder()), ElementsAre("kestro.sqlite3"));
}

TEST(TurkishUserFolder, AStoreThatCannotBeOpenedNamesItsPathReadably) {
  TurkishUserFolder user;
  const fs::path not_a_file = user.app_folder() / "kestro.sqlite3";
  fs::create_directories(not_a_file);
  Result<StoreConnection> connection = open_store(not_a_file);
  ASSERT_FALSE(connection.ok());
  EXPECT_THAT(connection.error(), ::testing::StartsWith("Geçmiş açılamadı: "));
  EXPECT_THAT(connection.error(), HasSubstr(utf8(not_a_file)));
}

class TurkishUserFolderWithWinget : public ::testing::Test {
 protected:
  TurkishUserFolderWithWinget() {
    sim.state().installed = {sim_installed("Git.Git", "2.44.0")};
    sim.state().sourcePackages = {sim_source("Git.Git", {"2.45.1", "2.44.0"}),
                                  sim_source("Python.Python.3.13", {"3.13.1"})};
    sim.write();
  }

  TurkishUserFolder user;
  // The simulator's own state and log live there too: its environment names them with Turkish letters.
  WingetSim sim{{}, user.local()};
  FakeApp app{user.app_folder()};
};

TEST_F(TurkishUserFolderWithWinget, ScanReadsTheExportWrittenThere) {
  Result<std::vector<Detection>> scan = scan_inventory(app.state());
  ASSERT_TRUE(scan.ok()) << scan.error();
  const auto git = std::find_if(scan->begin(), scan->end(), [](const Detection& d) { return d.toolId == "git"; });
  ASSERT_NE(git, scan->end());
  EXPECT_EQ(git->status, detection_status::installed) << git->issue.value_or("");
  EXPECT_EQ(git->version, "2.44.0");

  // WinGet was told to write into the cache folder, by its real name, and the file is gone again.
  const auto exports = sim.invocations_of("export");
  ASSERT_EQ(exports.size(), 1u);
  ASSERT_GE(exports[0].argv.size(), 3u);
  EXPECT_EQ(utf8_path(exports[0].argv[2]).parent_path(), app.state().cache_dir);
  EXPECT_TRUE(fs::is_empty(app.state().cache_dir));
}

TEST_F(TurkishUserFolderWithWinget, InstallAndVerifyJobRunsThrough) {
  RunnerServices services = default_runner_services(app);
  std::vector<QueuedJob> admitted;
  const std::vector<PlannedJob> plan = {
      PlannedJob{std::nullopt, catalog_tool("python"), std::nullopt, std::nullopt, JobAction::install}};
  ASSERT_TRUE(enqueue_plan(app, app.state(), plan, [&](AppHandle&, std::vector<QueuedJob> jobs) {
                admitted = std::move(jobs);
              }).ok());
  run_operation_queue(app, admitted, services);
  services.workers->wait_idle();

  const Snapshot queue = app.queue();
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded) << queue.jobs[0].message << runs_of(sim);
  EXPECT_EQ(queue.jobs[0].exitCode, 0);
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, queue);
  const auto installed = sim.read_state().installed;
  EXPECT_TRUE(std::any_of(installed.begin(), installed.end(),
                          [](const auto& p) { return p.id == "Python.Python.3.13"; }));
  EXPECT_TRUE(fs::is_empty(app.state().cache_dir));
}

}  // namespace
}  // namespace vantora
