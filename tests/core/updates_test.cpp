/*
 * Runs the update check on WinGet tables and compares the returned records, the stored status, the
 * emitted events, the toast and the remembered announcements. The fixture's tests script the
 * runner's answer, and the app's log shows events and toasts in the order they happened. The tests
 * at the end go through a simulated WinGet instead. A scripted answer stays in force until it is
 * replaced, which several tests rely on to repeat a check.
 */
#include "core/updates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "core/preferences.hpp"
#include "tests/support/state_fakes.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using state_testing::RecordingApp;
using state_testing::ScratchFolder;
using state_testing::ScriptedRun;
using state_testing::ScriptedRunner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Exit codes are signed 32-bit here, so the unsigned constant is cast and becomes -1978335212.
constexpr std::int32_t no_package_found = static_cast<std::int32_t>(0x8A150014u);

// Renders rows as a table like WinGet's, with cells separated by three spaces and not padded to
// the header's columns. The count in the footer comes from the number of rows. A row may leave out
// its last cell, Source, as some tests do.
std::string upgrade_table(const std::vector<std::vector<std::string>>& rows) {
  std::string text = "Name   Id   Version   Available   Source\r\n";
  text += "----------------------------------------\r\n";
  for (const auto& row : rows) {
    for (const std::string& cell : row) text += cell + "   ";
    text += "\r\n";
  }
  return text + std::to_string(rows.size()) + " upgrades available.\r\n";
}

const std::string two_updates = upgrade_table({{"Git", "Git.Git", "2.44.0", "2.45.1", "winget"},
                                               {"Node.js", "OpenJS.NodeJS.LTS", "20.11.1", "20.12.2", "winget"}});
// In catalog order, whatever the order of the rows.
const std::vector<UpdateRecord> two_records{{"node", "20.11.1", "20.12.2", "OpenJS.NodeJS.LTS"},
                                            {"git", "2.44.0", "2.45.1", "Git.Git"}};

nlohmann::json payload_of(const std::string& entry) {
  const std::string prefix = "emit updates-changed ";
  EXPECT_THAT(entry, StartsWith(prefix));
  return nlohmann::json::parse(entry.substr(prefix.size()));
}

// Keeps the log order. rfind with position 0 matches only at the start of an entry, so the word
// toast inside an event payload is not counted.
std::vector<std::string> toasts(const std::vector<std::string>& log) {
  std::vector<std::string> found;
  for (const std::string& entry : log) {
    if (entry.rfind("toast ", 0) == 0) found.push_back(entry);
  }
  return found;
}

// A fresh folder, app and scripted runner for each test. The folder is declared before the app
// that works in it, so it is built first and destroyed last.
class UpdateCheck : public ::testing::Test {
 protected:
  Result<std::vector<UpdateRecord>> check() { return check_for_updates(app, runner.runner()); }
  std::vector<UpdateRecord> known() { return copy_known_updates(app.state()); }

  ScratchFolder folder;
  RecordingApp app{folder.path()};
  ScriptedRunner runner;
};

// Follows the updates through three checks: first seen, seen again, then replaced by a newer
// version. The log order matters: the closing event must come after the toast, since it also
// carries the toast's outcome in notificationError.
TEST_F(UpdateCheck, SuccessPublishesRemembersAndAnnouncesBeforeTheSecondEvent) {
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  Result<std::vector<UpdateRecord>> result = check();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, two_records);
  EXPECT_EQ(known(), two_records);
  // The script name upgrade is a label for the runner. The command itself is a list call, so a
  // check installs nothing.
  EXPECT_THAT(runner.commands()[0].args,
              ElementsAre("list", "--upgrade-available", "--source", "winget", "--disable-interactivity"));

  std::vector<std::string> log = app.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(payload_of(log[0]), nlohmann::json::parse(
                                    R"({"updates":[],"checkedAt":null,"checking":true,"error":null,"notificationError":null})"));
  EXPECT_EQ(log[1], "toast Vantora · 2 araç için yeni sürüm var | Node.js → 20.12.2, Git → 2.45.1. "
                    "Güncellemeleri incelemek için tıkla.");
  nlohmann::json last = payload_of(log[2]);
  EXPECT_FALSE(last["checking"].get<bool>());
  EXPECT_TRUE(last["checkedAt"].is_number_unsigned());
  EXPECT_EQ(last["updates"].size(), 2u);
  EXPECT_TRUE(last["notificationError"].is_null());

  UpdateStatus status = get_update_status(app.state());
  EXPECT_EQ(status.updates, two_records);
  ASSERT_TRUE(status.checkedAt.has_value());
  EXPECT_GT(*status.checkedAt, 0u);
  // A key joins package id and offered version, so a later version of the same package has a new
  // key. The stored copy must hold the same keys, or a program that starts from it would announce
  // them again.
  EXPECT_EQ(app.background().notified, (std::set<std::string>{"Git.Git@2.45.1", "OpenJS.NodeJS.LTS@20.12.2"}));
  Result<std::shared_ptr<BackgroundState>> stored = load_preferences(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)->notified, app.background().notified);

  // The same updates again: nothing new to announce.
  app.clear_log();
  ASSERT_TRUE(check().ok());
  EXPECT_THAT(toasts(app.log()), IsEmpty());
  EXPECT_EQ(app.log().size(), 2u);
  EXPECT_FALSE(get_update_status(app.state()).notificationError.has_value());

  // A newer version of the same package is a new announcement.
  runner.script("upgrade", {std::nullopt, 0, upgrade_table({{"Git", "Git.Git", "2.44.0", "2.46.0"}})});
  app.clear_log();
  ASSERT_TRUE(check().ok());
  EXPECT_THAT(toasts(app.log()), ElementsAre(HasSubstr("Git → 2.46.0.")));
}

TEST_F(UpdateCheck, ToastNamesThreeButAnnouncesAll) {
  std::vector<Tool> tools = load_catalog().value();
  ASSERT_GE(tools.size(), 5u);
  std::vector<std::vector<std::string>> rows;
  // The table calls every tool x, so the names expected in the toast can only come from the
  // catalog, found by package id.
  for (std::size_t i = 0; i < 5; ++i) rows.push_back({"x", tools[i].packageId, "1.0", "2.0." + std::to_string(i)});
  runner.script("upgrade", {std::nullopt, 0, upgrade_table(rows)});
  ASSERT_TRUE(check().ok());
  std::vector<std::string> shown = toasts(app.log());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "toast Vantora · 5 araç için yeni sürüm var | " + tools[0].name + " → 2.0.0, " + tools[1].name +
                          " → 2.0.1, " + tools[2].name + " → 2.0.2. Güncellemeleri incelemek için tıkla.");
  // The two tools the text leaves out are recorded as well, so the next check does not announce
  // them separately.
  EXPECT_EQ(app.background().notified.size(), 5u);
}

TEST(UpdateToastText, UnknownToolShowsItsId) {
  UpdateToast toast = build_update_toast({{"ghost", "1", "2", "Ghost.Pkg"}}, {});
  EXPECT_EQ(toast.title, "Vantora · 1 araç için yeni sürüm var");
  EXPECT_EQ(toast.body, "ghost → 2. Güncellemeleri incelemek için tıkla.");
}

// A failed toast is reported apart from the check: the updates stand and error stays empty.
// Nothing enters notified, so the repeated check finds the same keys new and shows the toast
// again.
TEST_F(UpdateCheck, FailedToastKeepsUpdatesUnannouncedUntilTheNextCheck) {
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  app.fail_toasts("Windows API error: denied");
  ASSERT_TRUE(check().ok());
  UpdateStatus status = get_update_status(app.state());
  EXPECT_EQ(status.notificationError, "Windows API error: denied");
  EXPECT_FALSE(status.error.has_value());
  EXPECT_EQ(status.updates, two_records);
  EXPECT_THAT(app.background().notified, IsEmpty());

  app.fail_toasts(std::nullopt);
  app.clear_log();
  ASSERT_TRUE(check().ok());
  EXPECT_EQ(toasts(app.log()).size(), 1u);
  EXPECT_FALSE(get_update_status(app.state()).notificationError.has_value());
  EXPECT_EQ(app.background().notified.size(), 2u);
}

TEST_F(UpdateCheck, FailedSaveForgetsTheNewKeys) {
  // The folder named here does not exist, so the keys cannot be saved. The toast has already gone
  // out by then; the new keys are taken back out of memory, the old one stays, and the failure
  // shows up in notificationError.
  app.state().db_path = folder.path() / "missing" / "kestro.sqlite3";
  app.background().notified = {"Old.Pkg@1"};
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  ASSERT_TRUE(check().ok());
  EXPECT_EQ(toasts(app.log()).size(), 1u);
  EXPECT_EQ(app.background().notified, (std::set<std::string>{"Old.Pkg@1"}));
  EXPECT_TRUE(get_update_status(app.state()).notificationError.has_value());
}

// With notifications off the keys must not be marked as announced. Otherwise turning them on later
// would stay silent about updates the user was never told of.
TEST_F(UpdateCheck, NotificationsOffAnnounceNothingUntilTurnedOn) {
  app.background().settings.notifications = false;
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  ASSERT_TRUE(check().ok());
  EXPECT_THAT(toasts(app.log()), IsEmpty());
  EXPECT_THAT(app.background().notified, IsEmpty());
  app.background().settings.notifications = true;
  ASSERT_TRUE(check().ok());
  EXPECT_EQ(toasts(app.log()).size(), 1u);
}

// A run that must fail the check, with the exact text expected in the returned error, the status
// and the closing event.
struct FailureCase {
  std::string name;
  ScriptedRun run;
  std::string error;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// UpdateCheck already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class UpdateCheckFailures : public UpdateCheck, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateCheckFailures, KeepTheEarlierResultAndClearTheNotificationError) {
  // Sets up what a failure must leave alone, a successful result with its time, and what it must
  // clear, an old notification error. Without this setup the comparisons below would hold for an
  // empty status too.
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  ASSERT_TRUE(check().ok());
  UpdateStatus before = get_update_status(app.state());
  record_notification_error(app.state(), "IO error: earlier");

  runner.script("upgrade", GetParam().run);
  app.clear_log();
  Result<std::vector<UpdateRecord>> result = check();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().error);
  UpdateStatus after = get_update_status(app.state());
  EXPECT_EQ(after.updates, before.updates);
  EXPECT_EQ(after.checkedAt, before.checkedAt);
  EXPECT_EQ(after.error, GetParam().error);
  EXPECT_FALSE(after.notificationError.has_value());
  EXPECT_FALSE(after.checking);
  EXPECT_EQ(known(), two_records);
  ASSERT_EQ(app.log().size(), 2u);
  EXPECT_EQ(payload_of(app.log()[1])["error"], GetParam().error);
}

// NonZeroExit carries a complete table of updates, so the exit code alone must reject it.
// CannotStart fills just the start error and leaves the other fields at their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckFailures,
    ::testing::Values(FailureCase{"CannotStart", {"No such file or directory"},
                                  "Güncellemeler denetlenemedi: No such file or directory"},
                      FailureCase{"NonZeroExit", {std::nullopt, 1, two_updates},
                                  "Güncellemeler denetlenemedi. WinGet kaynağını ve bağlantını kontrol et."}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdateCheck, NothingUpgradableClearsTheKnownUpdates) {
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  ASSERT_TRUE(check().ok());
  record_notification_error(app.state(), "IO error: registration");
  // Both exit codes mean success without updates. The first pass empties the known list and clears
  // the planted error; the second then shows that the special code is not taken for a failure.
  for (std::int32_t code : {0, no_package_found}) {
    runner.script("upgrade", {std::nullopt, code, "No installed package found matching input criteria.\r\n"});
    Result<std::vector<UpdateRecord>> result = check();
    ASSERT_TRUE(result.ok()) << code;
    EXPECT_THAT(*result, IsEmpty());
    EXPECT_THAT(known(), IsEmpty());
    UpdateStatus status = get_update_status(app.state());
    EXPECT_THAT(status.updates, IsEmpty());
    EXPECT_FALSE(status.error.has_value());
    EXPECT_FALSE(status.notificationError.has_value());
  }
}

// A check asked for while another runs returns the current list at once: no WinGet run, no event.
TEST_F(UpdateCheck, ConcurrentCheckReturnsCurrentListWithoutWaiting) {
  runner.script("upgrade", {std::nullopt, 0, two_updates});
  ASSERT_TRUE(check().ok());
  app.clear_log();

  runner.script("upgrade", {std::nullopt, 0, upgrade_table({{"Git", "Git.Git", "2.44.0", "2.47.0"}})});
  runner.close_gate("upgrade");
  // Earlier checks already count as starts, so waiting for earlier + 1 makes sure that the
  // thread's own run has begun before the second check is asked for.
  std::size_t earlier = runner.started("upgrade");
  std::thread first([&] { EXPECT_TRUE(check().ok()); });
  runner.wait_until_started("upgrade", earlier + 1);
  std::size_t runs_before = runner.calls().size();
  Result<std::vector<UpdateRecord>> second = check();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, two_records);
  EXPECT_EQ(runner.calls().size(), runs_before);
  EXPECT_EQ(app.log().size(), 1u);  // only the first check's start event
  // The gate must open before the join: the first check waits behind it, and the thread could not
  // end.
  runner.open_gate();
  first.join();
  EXPECT_EQ(get_update_status(app.state()).updates,
            (std::vector<UpdateRecord>{{"git", "2.44.0", "2.47.0", "Git.Git"}}));
}


// ---- through the simulator --------------------------------------------------------------------------

using test_support::sim_installed;
using test_support::sim_source;
using test_support::WingetSim;

// Covers three situations: Git has an update, Node.js is already at the newest version, and Edge
// has an update but must not appear in the results.
test_support::SimState machine_with_updates() {
  test_support::SimState state;
  state.installed = {sim_installed("Git.Git", "2.44.0", "machine", "Git"),
                     sim_installed("OpenJS.NodeJS.LTS", "20.12.2", "machine", "Node.js"),
                     sim_installed("Microsoft.Edge", "120.0", "machine", "Microsoft Edge")};
  state.sourcePackages = {sim_source("Git.Git", {"2.45.1", "2.44.0"}, "Git"),
                          sim_source("OpenJS.NodeJS.LTS", {"20.12.2"}, "Node.js"),
                          sim_source("Microsoft.Edge", {"121.0", "120.0"}, "Microsoft Edge")};
  return state;
}

TEST(UpdateCheckWithSimulator, FindsCatalogUpdatesInEveryTableShape) {
  for (bool legacy : {false, true}) {
    ScratchFolder folder;
    RecordingApp app(folder.path());
    test_support::SimState state = machine_with_updates();
    if (legacy) state.quirks = {true, 1, true, false};
    WingetSim sim(state);
    Result<std::vector<UpdateRecord>> result = check_for_updates(app);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, (std::vector<UpdateRecord>{{"git", "2.44.0", "2.45.1", "Git.Git"}})) << legacy;
    EXPECT_EQ(copy_known_updates(app.state()), *result);
    EXPECT_EQ(toasts(app.log()).size(), 1u);
    EXPECT_EQ(sim.invocations_of("upgrade-list").size(), 1u);
  }
}

TEST(UpdateCheckWithSimulator, MachineWithoutSourcePackagesHasNoUpdates) {
  ScratchFolder folder;
  RecordingApp app(folder.path());
  WingetSim sim;
  Result<std::vector<UpdateRecord>> result = check_for_updates(app);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_THAT(*result, IsEmpty());
  EXPECT_TRUE(get_update_status(app.state()).checkedAt.has_value());
}

TEST(UpdateCheckWithSimulator, FailingWinGetKeepsThePreviousResult) {
  ScratchFolder folder;
  RecordingApp app(folder.path());
  WingetSim sim(machine_with_updates());
  ASSERT_TRUE(check_for_updates(app).ok());
  sim.state().faults.push_back(test_support::sim_fault("upgrade-list", 0x8A150045u));
  sim.write();
  Result<std::vector<UpdateRecord>> result = check_for_updates(app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Güncellemeler denetlenemedi. WinGet kaynağını ve bağlantını kontrol et.");
  EXPECT_EQ(copy_known_updates(app.state()).size(), 1u);
}

// A runaway table (100 MB took the program to 750 MiB) fails the check at the output cap.
TEST(UpdateCheckWithSimulator, OutputBeyondTheCapFailsTheCheckAndKeepsThePreviousResult) {
  ScratchFolder folder;
  RecordingApp app(folder.path());
  WingetSim sim(machine_with_updates());
  ASSERT_TRUE(check_for_updates(app).ok());
  test_support::SimFault runaway;
  runaway.verb = "upgrade-list";
  // 3 << 20 is 3145728 extra bytes, three times the 1048576-byte cap set below, so the run exceeds
  // it whatever the table's own size.
  runaway.extraOutputBytes = 3 << 20;
  sim.state().faults.push_back(runaway);
  sim.write();
  QueryLimits limits;
  limits.output_cap = std::size_t{1} << 20;
  // Passes the small cap through a custom runner, so a few megabytes are enough to reach it. The
  // expected text is built from the same limits, so both follow a changed cap.
  Result<std::vector<UpdateRecord>> result =
      check_for_updates(app, [&](const ChildCommand& command) { return run_captured(command, limits); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Güncellemeler denetlenemedi: " + query_output_cap_error("winget.exe", limits.output_cap));
  EXPECT_EQ(copy_known_updates(app.state()).size(), 1u);
}

}  // namespace
}  // namespace vantora
