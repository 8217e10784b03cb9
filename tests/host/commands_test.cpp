// The commands with the program's real bodies, through the WinGet simulator: the reply forms of the slow
// commands, that a refused argument starts no WinGet run, and that a scan held up for as long as WinGet
// takes never delays `system_info`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/app_handle.hpp"
#include "host/async_pool.hpp"
#include "host/dispatcher.hpp"
#include "host/setup.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/page_args.hpp"
#include "tests/support/windows_11_machine.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::FakeReply;
using test_support::FakeShell;
using test_support::page_args;
using test_support::PageReply;
using test_support::sim_installed;
using test_support::sim_source;
using test_support::WingetSim;

// Runs whole commands from request to reply text: the dispatcher reads the arguments, the pool
// carries the slow bodies, and those bodies work against a simulated WinGet whose state starts
// with one outdated Git. `setup_app` must succeed before a command is sent, since it readies the
// app the bodies work on. `call` waits for a reply, while `start` hands the reply back unfinished
// so that a test can act during a command. The simulator's records, such as its invocations and
// installed list, show what really ran.
class SimulatedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2.44.0 is installed while the source goes up to 2.45.1, so exactly one update is there to be
    // found.
    sim_.state().installed.push_back(sim_installed("Git.Git", "2.44.0", "machine", "Git"));
    sim_.state().sourcePackages.push_back(sim_source("Git.Git", {"2.45.1", "2.44.0", "2.43.0"}, "Git"));
    sim_.write();

    // Setup runs with the default steps except two: the folders move below the simulator's
    // directory, and the tray step only reports success.
    SetupSteps steps = default_setup_steps();
    steps.resolve_folders = [this]() -> Result<AppFolders> {
      return AppFolders{sim_.dir() / "data", sim_.dir() / "cache"};
    };
    steps.setup_tray = [](HostApp&) { return Status{}; };
    Status ready = setup_app(app_, steps);
    ASSERT_TRUE(ready.ok()) << ready.error();
  }
  // Pool tasks use the members below, so they must finish before the fixture is taken apart.
  void TearDown() override { pool_.wait_idle(); }

  std::shared_ptr<FakeReply> start(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto reply = std::make_shared<FakeReply>();
    EXPECT_TRUE(dispatcher_.invoke(CommandRequest{name, page_args(args), reply}));
    return reply;
  }
  PageReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return start(name, std::move(args))->wait();
  }

  WingetSim sim_;
  // Takes its folder from `sim_`, so it must be declared after it; the dispatcher comes last
  // because it needs the app and the pool.
  test_support::Windows11Machine windows_11_{sim_.dir()};
  FakeShell shell_;
  HostApp app_{shell_};
  AsyncPool pool_;
  Dispatcher dispatcher_{app_, pool_, default_command_bodies()};
};

TEST_F(SimulatedCommands, ScanRepliesOneDetectionPerCatalogTool) {
  PageReply reply = call("scan_tools");
  ASSERT_TRUE(reply.ok) << reply.text;
  nlohmann::json detections = nlohmann::json::parse(reply.text);
  ASSERT_EQ(detections.size(), 66u);
  bool found_git = false;
  for (const auto& detection : detections) {
    EXPECT_EQ(detection.size(), 6u);
    if (detection["toolId"] == "git") {
      found_git = true;
      EXPECT_EQ(detection["status"], "installed");
      EXPECT_EQ(detection["version"], "2.44.0");
    }
  }
  EXPECT_TRUE(found_git);
  // The temporary export file is gone from the cache folder.
  EXPECT_TRUE(fs::is_empty(app_.state().cache_dir));
}

TEST_F(SimulatedCommands, SystemInfoRepliesTheVersionAndTheGate) {
  EXPECT_EQ(call("system_info"),
            (PageReply{true, R"({"os":"Windows 11","arch":"x86_64","wingetVersion":"v1.9.25200","supported":true})"}));
}

TEST_F(SimulatedCommands, CheckUpdatesRepliesTheRecordsAndAnnouncesStartAndEnd) {
  PageReply reply = call("check_updates");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.text, R"([{"toolId":"git","currentVersion":"2.44.0","availableVersion":"2.45.1","packageId":"Git.Git"}])");
  int updates_changed = 0;
  for (const auto& [event, payload] : shell_.events()) updates_changed += event == "updates-changed";
  EXPECT_EQ(updates_changed, 2);
  // The record is also kept for the update status, which a later command reads.
  EXPECT_THAT(call("get_update_status").text, ::testing::HasSubstr(R"("availableVersion":"2.45.1")"));
}

TEST_F(SimulatedCommands, PackageVersionsRepliesTheListAndARefusedCallRunsNothing) {
  EXPECT_EQ(call("get_package_versions", {{"toolId", "git"}, {"packageId", "Git.Git"}}),
            (PageReply{true, R"(["2.45.1","2.44.0","2.43.0"])"}));
  // Counted after the good call, so that any further WinGet run by the refused one would show.
  const std::size_t runs = sim_.invocations().size();

  PageReply refused = call("get_package_versions", {{"toolId", "git"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.text, ::testing::HasSubstr("`packageId`"));
  EXPECT_EQ(sim_.invocations().size(), runs);
}

TEST_F(SimulatedCommands, StartOperationIsAdmittedAndTheQueueRunsToTheEnd) {
  PageReply refused = call("start_operation", {{"toolIds", {"git"}},
                                               {"action", "uninstall"},
                                               {"agreementsAccepted", false},
                                               {"expectedVersions", nlohmann::json::object()}});
  // Without accepted agreements the request is turned down before a job is queued, as the empty
  // snapshot shows.
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(call("get_snapshot").text, R"({"jobs":[],"active":false,"cancelRequested":false})");

  EXPECT_EQ(call("start_operation", {{"toolIds", {"git"}},
                                     {"action", "uninstall"},
                                     {"agreementsAccepted", true},
                                     {"expectedVersions", nlohmann::json::object()}}),
            (PageReply{true, "null"}));
  // Follow the queue the way the page does, by asking for the snapshot until the run is over.
  nlohmann::json snapshot;
  // `start_operation` replies as soon as the request is admitted, so the run may still be going on
  // after its `null`.
  do {
    std::this_thread::yield();
    snapshot = nlohmann::json::parse(call("get_snapshot").text);
  } while (snapshot["active"].get<bool>());
  ASSERT_EQ(snapshot["jobs"].size(), 1u);
  EXPECT_EQ(snapshot["jobs"][0]["toolId"], "git");
  EXPECT_EQ(snapshot["jobs"][0]["status"], "succeeded") << snapshot.dump();
  // Beyond the job's reported status, the simulator's own list shows that Git is really gone.
  EXPECT_TRUE(sim_.read_state().installed.empty());
}

TEST_F(SimulatedCommands, DispatcherConcurrencyBlockedScanDoesNotDelaySystemInfo) {
  // The gate has to be in place before the scan starts, and the wait below makes sure the scan has
  // reached WinGet before anything is compared.
  fs::path gate = sim_.add_gate("export");
  auto scan = start("scan_tools");
  ASSERT_TRUE(sim_.wait_until_running("export"));

  // Answers while the scan is still held inside WinGet; a starved pool would hang here.
  PageReply info = call("system_info");
  // Not an `ASSERT`: returning here would leave the gate shut while `TearDown` waits for the held
  // scan.
  EXPECT_TRUE(info.ok) << info.text;
  EXPECT_FALSE(scan->given().has_value());

  WingetSim::open_gate(gate);
  PageReply scanned = scan->wait();
  EXPECT_TRUE(scanned.ok) << scanned.text;
  EXPECT_EQ(nlohmann::json::parse(scanned.text).size(), 66u);
}

}  // namespace
}  // namespace vantora
