// Scans, update checks and settings changes running at the same time: WinGet queries are serialised and
// the locks are only ever nested in the one global order (ThreadSanitizer reports any inversion).
#include "core/app_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/inventory.hpp"
#include "core/preferences.hpp"
#include "core/updates.hpp"
#include "tests/support/start_line.hpp"
#include "tests/support/state_fakes.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using state_testing::RecordingApp;
using state_testing::ScratchFolder;
using state_testing::ScriptedRun;
using state_testing::ScriptedRunner;

// Both the list and the upgrade query are answered with this table in the lock order test. It
// offers Git.Git at 2.44.0 with 2.45.1 available, so the readers have a row to work on.
const std::string upgrade_rows =
    "Name Id Version Available\r\n"
    "------------------------------\r\n"
    "Git Git.Git 2.44.0 2.45.1\r\n";

// Each round releases one scan and one update check from the same start line. Afterwards the
// simulator's own record of start and end times shows whether any two queries ran at once.
TEST(UpdateCheckConcurrency, ScanAndCheckStartedTogetherNeverOverlap) {
  ScratchFolder folder;
  RecordingApp app(folder.path());
  test_support::SimState state;
  state.nodeVersion = "v20.11.1";
  state.installed = {test_support::sim_installed("Git.Git", "2.44.0")};
  state.sourcePackages = {test_support::sim_source("Git.Git", {"2.45.1", "2.44.0"})};
  // Slow queries make an overlap all but certain if the two did not exclude each other.
  for (const char* verb : {"export", "upgrade-list"}) {
    test_support::SimFault slow;
    slow.verb = verb;
    slow.delayMs = 150;
    state.faults.push_back(slow);
  }
  test_support::WingetSim sim(state);

  for (int round = 0; round < 3; ++round) {
    test_support::StartLine start(2);
    std::thread scanner([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(scan_inventory(app.state()).ok());
    });
    std::thread checker([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(check_for_updates(app).ok());
    });
    scanner.join();
    checker.join();
  }

  // Other verbs the simulator may have recorded are dropped, so that the count below covers the
  // inventory and update queries alone.
  std::vector<test_support::SimInvocation> runs;
  for (const auto& run : sim.invocations()) {
    if (run.verb == "export" || run.verb == "list" || run.verb == "upgrade-list" || run.verb == "node") {
      runs.push_back(run);
    }
  }
  // Three queries a round over three rounds make 9. The filter also lets "list" through, so a scan
  // that fell back to it would raise the count and fail here.
  ASSERT_EQ(runs.size(), 9u);  // three rounds of export, node and the upgrade list
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < runs.size(); ++i) {
    // A run without an end time must stop the test, because the next line dereferences it.
    ASSERT_TRUE(runs[i - 1].end.has_value());
    // With the runs sorted by start, comparing neighbours is enough: if each one starts no earlier
    // than its predecessor ended, no two runs further apart can overlap either. Equal times pass.
    EXPECT_GE(runs[i].start, *runs[i - 1].end) << runs[i - 1].verb << " overlaps " << runs[i].verb;
  }
}

TEST(AppStateLockOrder, ScansChecksAndSettingsRunTogether) {
  ScratchFolder folder;
  RecordingApp app(folder.path());
  ScriptedRunner runner;
  // Export is scripted with 1 where the other verbs have 0, and with no output, yet every scan
  // below must still report ok.
  runner.script("export", {std::nullopt, 1});
  runner.script("list", {std::nullopt, 0, upgrade_rows});
  runner.script("upgrade", {std::nullopt, 0, upgrade_rows});
  runner.script("node", {std::nullopt, 0, "v20.11.1"});
  constexpr int rounds = 15;

  std::vector<std::thread> threads;
  // This count has to match the threads started below: two scanners, two checkers, one settings
  // writer and one reader.
  test_support::StartLine start(6);
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int n = 0; n < rounds; ++n) EXPECT_TRUE(scan_inventory(app.state(), runner.runner()).ok());
    });
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int n = 0; n < rounds; ++n) EXPECT_TRUE(check_for_updates(app, runner.runner()).ok());
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int n = 0; n < rounds; ++n) {
      Settings settings;
      // The two flags cycle at different rates, so successive saves differ: round 0 gives true and
      // false, round 1 false and true, round 2 true and true.
      settings.autoCheck = n % 2 == 0;
      settings.notifications = n % 3 != 0;
      EXPECT_TRUE(set_background_settings(app.state(), settings).ok());
    }
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // This thread mixes three reads with one write, so status, updates and settings are all
    // touched while scans, checks and saves are running.
    for (int n = 0; n < rounds; ++n) {
      (void)get_update_status(app.state());
      (void)copy_known_updates(app.state());
      (void)get_background_settings(app.state());
      record_notification_error(app.state(), "IO error: registration");
    }
  });
  for (std::thread& thread : threads) thread.join();

  // Four threads issue queries through the one runner, so a peak of 1 means they were serialised
  // across scans and checks alike.
  EXPECT_EQ(runner.most_in_flight(), 1);
  UpdateStatus status = get_update_status(app.state());
  EXPECT_FALSE(status.checking);
  ASSERT_TRUE(status.checkedAt.has_value());
  EXPECT_EQ(status.updates, copy_known_updates(app.state()));
  // A check either sends both of its events or, finding another running, none.
  std::size_t emitted = 0;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test; the resulting bool adds 0 or 1.
  for (const std::string& entry : app.log()) emitted += entry.rfind("emit ", 0) == 0;
  EXPECT_EQ(emitted % 2, 0u);
  // Only the settings thread saves, 15 times, so a generation of 15 means that no save was lost or
  // counted twice.
  EXPECT_EQ(app.background().settings_generation, static_cast<std::uint64_t>(rounds));
}

}  // namespace
}  // namespace vantora
