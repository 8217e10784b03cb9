/*
 * Drives the operation queue runner through scripted inventory scans and installer runs, then
 * checks how each job ends, what it logs, and what is left in memory and in the database. A
 * harness puts two callbacks into the runner's services; they take answers from two queues in
 * order, so a script has to list scans and installers in the sequence in which the runner asks for
 * them. Plans go through the real admission step first, and then run either on the test's own
 * thread or through the launcher, where gates hold a scan or an installer while the test changes
 * shared state. Log readers may outlive a plan, so a test waits for the workers before the objects
 * they use go away. The last tests call the precheck and verification rules directly, without a
 * runner.
 */
#include "core/runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/admission.hpp"
#include "core/queue_texts.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"

namespace vantora {
namespace {

using testing_support::FakeApp;
using testing_support::Gate;
using testing_support::ScriptedLines;
using testing_support::TempFolder;
using ::testing::ElementsAre;

// The id, and the channel when one is given, must exist in the catalog, because the lookups are
// dereferenced unchecked. The tool is returned by value since the found pointer leads into a
// vector that ends with this call.
Tool catalog_tool(std::string_view id, std::optional<std::string_view> channel = std::nullopt) {
  Result<std::vector<Tool>> tools = load_catalog();
  const Tool* found = find_tool(*tools, id);
  return channel ? *select_channel(*found, *channel) : *found;
}

// Passing no package describes a copy that was found without a WinGet package behind it, such as a
// node executable that only reports "v20.11.1". The precheck rules treat such a copy differently
// from one with a package id.
Installation copy_of(std::optional<std::string> package, std::optional<std::string> version) {
  return Installation{std::move(package), std::move(version), "winget", true};
}

// The first copy supplies the version and package shown for the whole tool, so the list must not
// be empty. Both are read before the list is moved into the detection.
Detection installed(std::string tool_id, std::vector<Installation> copies) {
  Detection d;
  d.toolId = std::move(tool_id);
  d.status = "installed";
  d.version = copies.front().version;
  d.packageId = copies.front().packageId;
  d.installations = std::move(copies);
  return d;
}
Detection installed(std::string tool_id, std::string package, std::string version) {
  return installed(std::move(tool_id), {copy_of(std::move(package), std::move(version))});
}
// Stands for a scan that worked and did not find the tool. That counts as proof of absence, so it
// can verify an uninstall.
Detection absent(std::string tool_id) { return Detection{std::move(tool_id), "not_detected", {}, {}, {}, {}}; }
// Stands for a scan that could not tell. It carries the reason in the last field and proves
// neither presence nor absence: a precheck on it stops the plan, and an uninstall checked against
// it stays unverified.
Detection unknown(std::string tool_id) {
  return Detection{std::move(tool_id), "unknown", {}, {}, {}, std::string("WinGet başlatılamadı: No such file")};
}

using Inventory = std::vector<Detection>;

// The defaults describe an installer that starts, prints nothing and exits with 0, so a test sets
// just what differs. A start error prevents the rest of the script from being used, and a wait
// error takes the place of the exit code.
struct InstallerScript {
  std::optional<std::string> start_error;
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::int32_t exit_code = 0;
  std::optional<std::string> wait_error;
  std::optional<std::string> out_read_error;
  bool out_reader_throws = false;
  Gate* out_hold = nullptr;   // the output reader stops before its end until opened
  std::function<std::unique_ptr<LineSource>()> out_source;  // replaces the scripted output stream
  Gate* wait_hold = nullptr;  // the installer runs until opened
};

// The dependency is the zero-based index of an earlier step in the same plan, so 0 means "after
// the first step". The parameters are ordered for short calls, not in the field order of the
// planned job.
PlannedJob step(JobAction action, Tool tool, std::optional<std::string> target = std::nullopt,
                std::optional<std::string> scope = std::nullopt,
                std::optional<std::size_t> depends_on_step = std::nullopt) {
  return PlannedJob{depends_on_step, std::move(tool), std::move(target), std::move(scope), action};
}

// A runner whose inventory scans and installer runs follow a script.
class RunnerHarness {
 public:
  // Both callbacks capture this harness, so it must stay alive, at the same address, for as long
  // as a runner or one of its workers can call them.
  explicit RunnerHarness(FakeApp& app) : app_(app) {
    services_.scan = [this]() -> Result<Inventory> {
      std::function<void()> hook;
      Gate* hold = nullptr;
      // An empty inventory is the answer when the script has run out. The failure recorded below
      // does not leave the function, so the runner still gets a valid result and the test can
      // finish.
      Result<Inventory> next = Inventory{};
      {
        // The lock covers just the choice of the answer. Holding it across the hook or the gate
        // would block a test thread that calls the harness while a scan is held.
        std::lock_guard lock(mutex_);
        ++scans_run_;
        // The counter has already been raised, so scans are numbered from 1: holding scan 1 stops
        // the first precheck.
        if (scan_hold_ != nullptr && scans_run_ == scan_hold_at_) hold = scan_hold_;
        hook = scan_hook_;
        if (scans_.empty()) {
          ADD_FAILURE() << "unscripted inventory scan";
        } else {
          next = std::move(scans_.front());
          scans_.pop_front();
        }
      }
      // The hook runs before the gate and before the answer is returned, so whatever it changes is
      // in place when the runner looks at the scan result.
      if (hook) hook();
      if (hold != nullptr) hold->pass();
      return next;
    };
    services_.start_installer = [this](const std::vector<std::string>& args) -> Result<InstallerProcess> {
      InstallerScript script;
      {
        std::lock_guard lock(mutex_);
        // Arguments are recorded before the script is consulted, so a start that fails or was not
        // scripted still shows up. An empty list therefore proves that the runner did not try to
        // start an installer.
        installer_args_.push_back(args);
        if (installers_.empty()) {
          ADD_FAILURE() << "unscripted installer run";
          return Error{"unscripted"};
        }
        script = std::move(installers_.front());
        installers_.pop_front();
      }
      if (script.start_error) return Error{*script.start_error};
      InstallerProcess process;
      // A custom source replaces the scripted stream completely, so the output lines, read error,
      // hold and throw flag have no effect when it is set.
      process.out = script.out_source ? script.out_source()
                                      : std::make_unique<ScriptedLines>(script.out, script.out_read_error,
                                                                        script.out_hold, script.out_reader_throws);
      process.err = std::make_unique<ScriptedLines>(script.err);
      // The script is captured by value because the local one ends when this callback returns,
      // while the wait happens later. The gate is passed first, so a held installer reports
      // neither its error nor its exit code until the test opens it.
      process.wait = [script]() -> Result<std::int32_t> {
        if (script.wait_hold != nullptr) script.wait_hold->pass();
        if (script.wait_error) return Error{*script.wait_error};
        return script.exit_code;
      };
      return process;
    };
  }

  // Workers may still be using the callbacks, the queues and the mutex, so destruction waits for
  // them. A gate that is still closed would make this wait endless; tests open their gates first.
  ~RunnerHarness() { services_.workers->wait_idle(); }

  // Replaces whatever was scripted before and does not reset the scan counter. It has to be called
  // before the plan starts, or the first scan finds an empty queue and fails the test.
  void script(std::vector<Result<Inventory>> scans, std::vector<InstallerScript> installers) {
    std::lock_guard lock(mutex_);
    scans_.assign(scans.begin(), scans.end());
    installers_.assign(installers.begin(), installers.end());
  }
  // The number counts from 1, and the initial 0 matches no scan. The gate is borrowed, so it must
  // outlive the held scan.
  void hold_scan(int number, Gate* gate) {
    std::lock_guard lock(mutex_);
    scan_hold_at_ = number;
    scan_hold_ = gate;
  }
  void on_scan(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    scan_hook_ = std::move(hook);
  }
  RunnerServices& services() { return services_; }

  // Admits the plan and returns the jobs the runner gets.
  std::vector<QueuedJob> admit(const std::vector<PlannedJob>& plan) {
    std::vector<QueuedJob> admitted;
    // The start callback just stores the admitted jobs instead of launching anything. This lets
    // the caller decide on which thread the plan runs, while the queue state is still set up by
    // the real admission code.
    Status status = enqueue_plan(app_, app_.state(), plan,
                                 [&](AppHandle&, std::vector<QueuedJob> jobs) { admitted = std::move(jobs); });
    EXPECT_TRUE(status.ok());
    return admitted;
  }
  // Returns when the plan has ended, which can be before its log readers have. Use this form when
  // nothing has to happen in the middle of a run; a gate that the test itself must open during a
  // scan or wait would deadlock here.
  void run_here(const std::vector<PlannedJob>& plan) { run_operation_queue(app_, admit(plan), services_); }
  void run_on_thread(const std::vector<PlannedJob>& plan) { launch_runner(app_, admit(plan), services_); }
  void wait_idle() { services_.workers->wait_idle(); }

  int scans_run() {
    std::lock_guard lock(mutex_);
    return scans_run_;
  }
  std::size_t scans_left() {
    std::lock_guard lock(mutex_);
    return scans_.size();
  }
  std::size_t installers_left() {
    std::lock_guard lock(mutex_);
    return installers_.size();
  }
  std::vector<std::vector<std::string>> installer_args() {
    std::lock_guard lock(mutex_);
    return installer_args_;
  }

 private:
  FakeApp& app_;
  RunnerServices services_;
  // Guards the members below it. The services are outside its protection, so settings such as the
  // reader grace are changed before a plan starts.
  std::mutex mutex_;
  std::deque<Result<Inventory>> scans_;
  std::deque<InstallerScript> installers_;
  std::vector<std::vector<std::string>> installer_args_;
  int scans_run_ = 0;
  int scan_hold_at_ = 0;
  Gate* scan_hold_ = nullptr;
  std::function<void()> scan_hook_;
};

// No exit code means that none may have been recorded on the job, which is how a job that ended
// before its installer finished is told apart from one whose installer returned 0. The log check
// is made just when a text is given.
struct JobExpect {
  std::string_view status;
  std::string message;
  std::optional<std::int32_t> exit_code = std::nullopt;
  bool reboot = false;
  std::optional<std::string_view> log_has = std::nullopt;
};

struct RunnerCase {
  std::string label;
  std::vector<PlannedJob> plan;
  // Each record holds the tool, the version seen as installed, the version offered and the
  // package. An upgrade relies on the second value: with 2.43.0 recorded and 2.44.0 found by the
  // scan, the installation has changed since it was confirmed and the job needs attention.
  std::vector<UpdateRecord> known_updates;
  std::vector<Result<Inventory>> scans;
  std::vector<InstallerScript> installers;
  std::vector<JobExpect> expected;
};

// The cases separate two kinds of bad ending. An unverifiable precheck, a failed scan, an
// installer that cannot be started or waited for, and an upgrade without a target cancel the jobs
// behind them. A nonzero installer exit, a skipped job and a changed installation leave later
// independent jobs running.
class RunnerStateMachine : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(RunnerStateMachine, EndsEveryJobAsScripted) {
  const RunnerCase& c = GetParam();
  TempFolder folder;
  FakeApp app(folder.path());
  // Set before the run, because the runner compares an upgrade with these records when it reaches
  // the job.
  app.state().background_state->update_status.updates = c.known_updates;
  RunnerHarness runner(app);
  runner.script(c.scans, c.installers);
  runner.run_here(c.plan);
  runner.wait_idle();

  const Snapshot queue = app.queue();
  // A fatal check, since the loop below indexes the jobs by the expected count.
  ASSERT_EQ(queue.jobs.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const Job& job = queue.jobs[i];
    const JobExpect& want = c.expected[i];
    SCOPED_TRACE("job " + std::to_string(i));
    EXPECT_EQ(job.status, want.status);
    EXPECT_EQ(job.message, want.message);
    EXPECT_EQ(job.exitCode, want.exit_code);
    EXPECT_EQ(job.rebootRequired, want.reboot);
    // The closing message must also be the last log line, so a reader of the log sees the same
    // ending as the status shows.
    EXPECT_EQ(job.logs.back(), job.message);
    if (want.log_has) {
      EXPECT_THAT(job.logs, ::testing::Contains(std::string(*want.log_has)));
    }
  }
  // Leftovers mean that the runner asked for less than scripted, and the callbacks already fail
  // when it asks for more. Together they pin the exact number of scans and installer runs.
  EXPECT_EQ(runner.scans_left(), 0u) << "scripted scans not used";
  EXPECT_EQ(runner.installers_left(), 0u) << "scripted installers not used";
  EXPECT_FALSE(queue.active);
  EXPECT_FALSE(queue.cancelRequested);
  // The saved copy must match the final state in memory, including the cleared active and cancel
  // flags, so that a restart would not find a finished plan still marked as running.
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, queue);
}

const std::string git = "Git.Git";
const std::string compass = "MongoDB.Compass.Full";
constexpr auto install = JobAction::install;
constexpr auto upgrade = JobAction::upgrade;
constexpr auto uninstall = JobAction::uninstall;

// Expects no exit code and no reboot, as the installer of such a job did not run.
JobExpect cancelled() { return {job_status::cancelled, std::string(texts::cancelled_before_start)}; }
// Covers jobs that need attention without a recorded exit code. Cases where the installer did exit
// but the result was not verified spell out the code 0 instead.
JobExpect attention(std::string_view message) { return {job_status::needs_attention, std::string(message)}; }

// Codes are signed 32-bit values, so one with the top bit set becomes negative: 0x8A150109 is
// 2316632329 unsigned, and subtracting 2^32 gives the -1978334967 that the restart case expects.
InstallerScript exits(std::int32_t code) {
  InstallerScript s;
  s.exit_code = code;
  return s;
}

// The second step depends on step 0, so the machine-wide install of 1.44.0 may run just when the
// user copy is gone. A skipped uninstall satisfies that, while a failed one or one that asks for a
// reboot does not.
std::vector<PlannedJob> compass_replacement() {
  return {step(uninstall, catalog_tool("mongo-compass"), std::nullopt, "user"),
          step(install, catalog_tool("mongo-compass"), "1.44.0", "machine", 0)};
}

// The number of scans follows from where each job stops. A job settled by its precheck uses one,
// as does one whose installer fails; a job whose installer succeeds uses a second to verify the
// result. In the failed installer case git takes scan 1 and exits with 1, then node takes scans 2
// and 3. A job with an unmet dependency uses none: the reboot case lists two scans, both for the
// uninstall.
INSTANTIATE_TEST_SUITE_P(
    Plans, RunnerStateMachine,
    ::testing::Values(
        RunnerCase{"install_verified",
                   {step(install, catalog_tool("git"))},
                   {},
                   {Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}},
                   {exits(0)},
                   {{job_status::succeeded, std::string(texts::install_verified), 0, false, texts::installer_running}}},
        RunnerCase{"reboot_code_3010",
                   {step(install, catalog_tool("git"))},
                   {},
                   {Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}},
                   {exits(3010)},
                   {{job_status::succeeded, std::string(texts::install_verified), 3010, true}}},
        RunnerCase{"restart_to_finish_code",
                   {step(install, catalog_tool("git"))},
                   {},
                   {Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}},
                   {exits(static_cast<std::int32_t>(0x8A150109u))},
                   {{job_status::succeeded, std::string(texts::install_verified), -1978334967, true}}},
        RunnerCase{"failed_installer_does_not_cancel_the_rest",
                   {step(install, catalog_tool("git")), step(install, catalog_tool("node"))},
                   {},
                   {Inventory{absent("git")}, Inventory{absent("node")},
                    Inventory{installed("node", "OpenJS.NodeJS.LTS", "20.11.1")}},
                   {exits(1), exits(0)},
                   {{job_status::failed, std::string(texts::installer_failed), 1},
                    {job_status::succeeded, std::string(texts::install_verified), 0}}},
        RunnerCase{"unknown_precheck_cancels_the_rest",
                   {step(install, catalog_tool("git")), step(install, catalog_tool("node")),
                    step(install, catalog_tool("python"))},
                   {},
                   {Inventory{unknown("git"), unknown("node"), unknown("python")}},
                   {},
                   {attention(texts::precheck_unverifiable), cancelled(), cancelled()}},
        RunnerCase{"node_on_path_after_winget_failure_proves_nothing",
                   {step(uninstall, catalog_tool("node"))},
                   {},
                   {[] {
                     // This copy has a version but no package id, and the issue says that WinGet
                     // itself did not answer. Without the issue the uninstall would be skipped as
                     // not found, as the precheck table shows; with it, a WinGet package could
                     // exist unseen, so the job must stop.
                     Detection node = installed("node", {copy_of(std::nullopt, "v20.11.1")});
                     node.issue = "WinGet başlatılamadı: No such file";
                     return Inventory{node};
                   }()},
                   {},
                   {attention(texts::precheck_unverifiable)}},
        RunnerCase{"scan_failure_goes_to_the_failure_path",
                   {step(install, catalog_tool("git")), step(install, catalog_tool("node"))},
                   {},
                   {Error{"Katalog okunamadı"}},
                   {},
                   {attention("Katalog okunamadı"), cancelled()}},
        RunnerCase{"install_present_through_another_channel_is_skipped",
                   {step(install, catalog_tool("python")), step(install, catalog_tool("git"))},
                   {},
                   {Inventory{installed("python", "Python.Python.3.12", "3.12.4")}, Inventory{absent("git")},
                    Inventory{installed("git", git, "2.45.1")}},
                   {exits(0)},
                   {{job_status::skipped, std::string(texts::already_installed)},
                    {job_status::succeeded, std::string(texts::install_verified), 0}}},
        RunnerCase{"pinned_version_already_installed_is_skipped",
                   {step(install, catalog_tool("git"), "2.44.0")},
                   {},
                   {Inventory{installed("git", git, "2.44.0")}},
                   {},
                   {{job_status::skipped, std::string(texts::pinned_version_present)}}},
        RunnerCase{"uninstall_verified_when_the_package_is_gone",
                   {step(uninstall, catalog_tool("git"))},
                   {},
                   {Inventory{installed("git", git, "2.44.0")}, Inventory{absent("git")}},
                   {exits(0)},
                   {{job_status::succeeded, std::string(texts::uninstall_verified), 0}}},
        RunnerCase{"uninstall_not_verified_by_a_failed_scan",
                   {step(uninstall, catalog_tool("git"))},
                   {},
                   {Inventory{installed("git", git, "2.44.0")}, Inventory{unknown("git")}},
                   {exits(0)},
                   {{job_status::needs_attention, std::string(texts::not_verified), 0}}},
        RunnerCase{"verification_finds_the_tool_missing",
                   {step(install, catalog_tool("git"))},
                   {},
                   {Inventory{absent("git")}, Inventory{absent("git")}},
                   {exits(0)},
                   {{job_status::needs_attention, std::string(texts::not_verified), 0}}},
        RunnerCase{"installer_start_failure_cancels_the_rest",
                   {step(install, catalog_tool("git")), step(install, catalog_tool("node"))},
                   {},
                   {Inventory{absent("git")}},
                   {[] {
                     InstallerScript s;
                     // The text reaches the user behind a fixed prefix. The single scan in this
                     // case shows that no verification follows a failed start.
                     s.start_error = "winget.exe: No such file or directory";
                     return s;
                   }()},
                   {attention("Yükleyici başlatılamadı: winget.exe: No such file or directory"), cancelled()}},
        RunnerCase{"failed_wait_goes_to_the_failure_path",
                   {step(install, catalog_tool("git")), step(install, catalog_tool("node"))},
                   {},
                   {Inventory{absent("git")}},
                   {[] {
                     InstallerScript s;
                     // Unlike a start error, this text becomes the job message without a prefix.
                     // The outcome of the installer is unknown at this point, so no exit code is
                     // expected and the next job is cancelled.
                     s.wait_error = "No child processes";
                     return s;
                   }()},
                   {attention("No child processes"), cancelled()}},
        RunnerCase{"upgrade_verified_with_the_confirmed_version",
                   {step(upgrade, catalog_tool("git"), "2.45.1")},
                   {{"git", "2.44.0", "2.45.1", git}},
                   {Inventory{installed("git", git, "2.44.0")}, Inventory{installed("git", git, "2.45.1")}},
                   {exits(0)},
                   {{job_status::succeeded, std::string(texts::upgrade_verified), 0}}},
        RunnerCase{"upgrade_of_a_changed_installation_does_not_cancel_the_rest",
                   {step(upgrade, catalog_tool("git"), "2.45.1"), step(install, catalog_tool("node"))},
                   {{"git", "2.43.0", "2.45.1", git}},
                   {Inventory{installed("git", git, "2.44.0")}, Inventory{absent("node")},
                    Inventory{installed("node", "OpenJS.NodeJS.LTS", "20.11.1")}},
                   {exits(0)},
                   {attention(texts::installed_version_changed),
                    {job_status::succeeded, std::string(texts::install_verified), 0}}},
        // Nothing recorded what the upgrade was confirmed against: an installed copy cannot be vouched for.
        RunnerCase{"upgrade_without_a_known_update_record_needs_attention",
                   {step(upgrade, catalog_tool("git"), "2.45.1"), step(install, catalog_tool("node"))},
                   {{"node", "20.11.1", "20.12.2", "OpenJS.NodeJS.LTS"}},
                   {Inventory{installed("git", git, "2.44.0")}, Inventory{absent("node")},
                    Inventory{installed("node", "OpenJS.NodeJS.LTS", "20.11.1")}},
                   {exits(0)},
                   {attention(texts::installed_version_changed),
                    {job_status::succeeded, std::string(texts::install_verified), 0}}},
        RunnerCase{"upgrade_without_target_is_refused_before_winget",
                   {step(upgrade, catalog_tool("git")), step(install, catalog_tool("node"))},
                   {{"git", "2.44.0", "2.45.1", git}},
                   {Inventory{installed("git", git, "2.44.0")}},
                   {},
                   {attention("Güncelleme hedef sürümü bulunamadı."), cancelled()}},
        RunnerCase{"dependent_install_waits_out_a_reboot",
                   compass_replacement(),
                   {},
                   {Inventory{installed("mongo-compass", compass, "1.40.0")}, Inventory{absent("mongo-compass")}},
                   {exits(3010)},
                   {{job_status::succeeded, std::string(texts::uninstall_verified), 3010, true, texts::removing_user_copy},
                    attention(texts::dependency_not_met)}},
        RunnerCase{"dependent_install_runs_after_a_skipped_uninstall",
                   compass_replacement(),
                   {},
                   {Inventory{absent("mongo-compass")}, Inventory{absent("mongo-compass")},
                    Inventory{installed("mongo-compass", compass, "1.44.0")}},
                   {exits(0)},
                   {{job_status::skipped, std::string(texts::uninstall_not_found)},
                    {job_status::succeeded, std::string(texts::install_verified), 0, false, texts::installing_machine}}},
        RunnerCase{"dependent_install_stops_after_a_failed_uninstall",
                   compass_replacement(),
                   {},
                   {Inventory{installed("mongo-compass", compass, "1.40.0")}},
                   {exits(1)},
                   {{job_status::failed, std::string(texts::installer_failed), 1}, attention(texts::dependency_not_met)}},
        RunnerCase{"reader_error_spoils_a_verified_result",
                   {step(install, catalog_tool("git"))},
                   {},
                   {Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}},
                   {[] {
                     InstallerScript s;
                     // The installer exits with 0 and the second scan shows git, yet the job may
                     // not succeed: with part of the output lost, its log cannot back the result.
                     // The verifying scan is still made, which is why two are scripted.
                     s.out_read_error = "Input/output error";
                     return s;
                   }()},
                   {{job_status::needs_attention, std::string(texts::not_verified), 0}}}),
    [](const ::testing::TestParamInfo<RunnerCase>& info) { return info.param.label; });

// A reader that fails outside its stream (an unexpected state, possibly halfway through an update of the
// queue) ends the process with a line on standard error instead of letting the plan run on; the next start
// finds the job interrupted and repairs it.
TEST(RunnerDeathTest, AReaderThatThrowsEndsTheProcessWithAMessage) {
  // The threadsafe style starts the test program anew for the child instead of continuing from a
  // plain fork, which matters because the runner uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // All objects are created inside the statement because just the child process executes it. The
  // pattern is matched against the child's standard error and asks for both the reader's name and
  // the text of the exception.
  EXPECT_DEATH(
      {
        TempFolder folder;
        FakeApp app(folder.path());
        RunnerHarness runner(app);
        InstallerScript script;
        script.out_reader_throws = true;
        runner.script({Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}}, {script});
        runner.run_here({step(install, catalog_tool("git")), step(install, catalog_tool("node"))});
      },
      "vantora: .*installer log reader.*reader broke");
}

// The member order matters. The app is built on the folder and the runner on the app, and
// destruction goes the other way, so the runner waits for its workers while the app and folder
// still exist.
class RunnerFlow : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeApp app{folder.path()};
  RunnerHarness runner{app};
};

TEST_F(RunnerFlow, LogReadsAsHistoryAndInstallerGetsTheJobsArguments) {
  InstallerScript script;
  // The lines cover the clean-up of installer output: the empty line is dropped, the trailing
  // carriage return is cut, and the control character is removed. Removing it leaves two spaces in
  // "warning:  progress".
  script.out = {"Found Git [Git.Git] Version 2.45.1", "", "Successfully installed\r"};
  script.err = {"warning: \x01 progress"};
  runner.script({Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}}, {script});
  runner.run_here({step(install, catalog_tool("git"), std::nullopt, "user")});

  const Job job = app.queue().jobs.at(0);
  // Seven lines: two before the output, three left of the four scripted ones, then the verifying
  // line and the final message.
  ASSERT_EQ(job.logs.size(), 7u);
  EXPECT_EQ(job.logs[0], texts::prechecking);
  EXPECT_EQ(job.logs[1], texts::installer_running);
  // Output and error text come from two streams with no fixed order between them, so just their
  // place between the runner's own lines is checked.
  EXPECT_THAT(std::vector<std::string>(job.logs.begin() + 2, job.logs.begin() + 5),
              ::testing::UnorderedElementsAre("Found Git [Git.Git] Version 2.45.1", "Successfully installed",
                                              "warning:  progress"));
  EXPECT_EQ(job.logs[5], texts::verifying);
  EXPECT_EQ(job.logs.back(), texts::install_verified);
  // No target was given, so no version argument appears, while the step's user scope is passed on.
  EXPECT_THAT(runner.installer_args(),
              ElementsAre(ElementsAre("install", "--id", "Git.Git", "--exact", "--source", "winget", "--silent",
                                      "--disable-interactivity", "--accept-source-agreements",
                                      "--accept-package-agreements", "--scope", "user", "--no-upgrade")));
}

TEST_F(RunnerFlow, CancelDuringPrecheckStopsBeforeTheInstaller) {
  Gate precheck;
  runner.hold_scan(1, &precheck);
  // With no installer scripted, any attempt to start one would fail the test. The single scan
  // likewise shows that the two later jobs are not prechecked.
  runner.script({Inventory{absent("git")}}, {});
  runner.run_on_thread({step(install, catalog_tool("git")), step(install, catalog_tool("node")),
                        step(install, catalog_tool("python"))});
  // Returns once the runner is inside the scan, so the request below falls after the job has
  // started and before its precheck has a result.
  precheck.wait_arrival();
  {
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.cancelRequested = true;
  }
  precheck.open();
  runner.wait_idle();

  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::cancelled);
  // The first job had already begun, so it says that it was cancelled before the installer and
  // keeps its precheck line. The jobs after it did not begin and carry the other message.
  EXPECT_THAT(queue.jobs[0].logs, ElementsAre(texts::prechecking, texts::cancelled_before_installer));
  EXPECT_EQ(queue.jobs[1].message, texts::cancelled_before_start);
  EXPECT_EQ(queue.jobs[2].message, texts::cancelled_before_start);
  EXPECT_TRUE(runner.installer_args().empty());
  EXPECT_FALSE(queue.active);
  // The request is cleared with the plan, so that it cannot cancel the next one.
  EXPECT_FALSE(queue.cancelRequested);
}

// What the page's cancel and exit-after-current commands do to the queue while a plan runs.
enum class Request { cancel_remaining, exit_after_current };

// The parameter interface is added separately because the fixture already derives from the test
// base class; TestWithParam would bring in a second copy of that base.
class RunnerDuringInstall : public RunnerFlow, public ::testing::WithParamInterface<Request> {};

TEST_P(RunnerDuringInstall, CurrentJobFinishesAndTheRestIsCancelled) {
  Gate installer;
  InstallerScript script;
  script.wait_hold = &installer;
  runner.script({Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}}, {script});
  runner.run_on_thread({step(install, catalog_tool("git")), step(install, catalog_tool("node")),
                        step(install, catalog_tool("python"))});
  // At this point the precheck has passed and the runner is waiting for the installer, so the
  // current job is past the point where it could be cancelled.
  installer.wait_arrival();
  {
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.cancelRequested = true;
    if (GetParam() == Request::exit_after_current) {
      // Taken while the queue mutex is held, so code that locks the queue sees either neither
      // request or both. Code that needs both mutexes should lock them in this same order to avoid
      // a deadlock.
      std::lock_guard exit_lock(app.state().exit_after_current_mutex);
      app.state().exit_after_current = true;
    }
  }
  // The exit has to wait for the running installer, so nothing may have been requested while the
  // gate is closed.
  EXPECT_TRUE(app.exit_codes().empty());
  installer.open();
  runner.wait_idle();

  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded);
  EXPECT_EQ(queue.jobs[1].message, texts::cancelled_before_start);
  EXPECT_EQ(queue.jobs[2].message, texts::cancelled_before_start);
  EXPECT_FALSE(queue.active);
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, queue);
  // The exit is requested once, with code 0, and the stored queue already equals the final one. A
  // plain cancel must leave the application open.
  if (GetParam() == Request::exit_after_current) {
    EXPECT_THAT(app.exit_codes(), ElementsAre(0));
  } else {
    EXPECT_TRUE(app.exit_codes().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, RunnerDuringInstall,
                         ::testing::Values(Request::cancel_remaining, Request::exit_after_current));

TEST_F(RunnerFlow, ReaderHoldingItsPipeOpenDoesNotFreezeTheQueue) {
  Gate leftover_process;
  InstallerScript script;
  script.out = {"started helper"};
  // The reader delivers its line and then blocks before the end of the stream, as happens when a
  // process left behind by the installer keeps the pipe open.
  script.out_hold = &leftover_process;
  // With no grace the runner gives the blocked reader no extra time once the installer has ended,
  // which keeps the test quick.
  runner.services().reader_grace = std::chrono::milliseconds(0);
  runner.script({Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}}, {script});
  runner.run_here({step(install, catalog_tool("git"))});

  // The plan ended while the output reader is still blocked.
  const Snapshot queue = app.queue();
  EXPECT_FALSE(queue.active);
  // Exit code 0 and a matching second scan are not enough here, because the log was not read to
  // its end.
  EXPECT_EQ(queue.jobs[0].status, job_status::needs_attention);
  EXPECT_EQ(queue.jobs[0].message, texts::not_verified);
  EXPECT_EQ(queue.jobs[0].exitCode, 0);
  // The gate is local to this test and the reader is still blocked on it. It must be opened and
  // the worker finished before the gate goes out of scope; the wait in the harness destructor
  // would come too late.
  leftover_process.open();
  runner.wait_idle();
}

// Output that goes on after the installer has ended: one line every 30 ms until `lines` are out (none for
// "for ever"), or until the test stops it.
class PacedLines final : public LineSource {
 public:
  // The stop flag is shared because the source belongs to a reader that can go on after the plan
  // has ended.
  PacedLines(std::optional<int> lines, std::shared_ptr<std::atomic<bool>> stop)
      : left_(lines), stop_(std::move(stop)) {}
  Result<std::optional<std::string>> next_line() override {
    // An empty optional marks the end of the stream. The check comes before the pause, so a stop
    // takes effect after at most one further line.
    if ((left_ && *left_ == 0) || stop_->load()) return std::optional<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (left_) --*left_;
    // Lines are numbered from 1, so a source limited to 50 ends with "satır 50".
    return std::optional<std::string>("satır " + std::to_string(++written_));
  }

 private:
  std::optional<int> left_;
  std::shared_ptr<std::atomic<bool>> stop_;
  int written_ = 0;
};

// The grace after the installer ends is counted from the last line a reader took: output that keeps
// coming is read to its end, though it lasts longer than one grace. Each 30 ms gap is far inside the
// grace, so a loaded machine that wakes the reader late does not end the wait.
TEST_F(RunnerFlow, ReaderGraceIsExtendedByEachLine) {
  // Fifty gaps of 30 ms last at least 1500 ms, longer than one grace, but stay far below the
  // overall limit of twenty graces, here 20 s.
  runner.services().reader_grace = std::chrono::milliseconds(1000);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  InstallerScript finite;
  finite.out_source = [stop] { return std::make_unique<PacedLines>(50, stop); };  // 1.5 s: past one grace
  runner.script({Inventory{absent("git")}, Inventory{installed("git", git, "2.45.1")}}, {finite});
  runner.run_here({step(install, catalog_tool("git"))});
  runner.wait_idle();

  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded);
  // The last line being in the log shows that the output was read to its end, not just that the
  // job was accepted.
  EXPECT_THAT(queue.jobs[0].logs, ::testing::Contains("satır 50"));
}

// Output that never ends is read for at most twenty graces; then the runner goes on without it.
TEST_F(RunnerFlow, EndlessOutputIsLeftBehindAtTheReaderBound) {
  // A line every 30 ms keeps renewing the 100 ms grace, so the grace alone would not normally end
  // the wait; the overall bound of about 2 s has to.
  runner.services().reader_grace = std::chrono::milliseconds(100);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  InstallerScript endless;
  endless.out_source = [stop] { return std::make_unique<PacedLines>(std::nullopt, stop); };
  runner.script({Inventory{absent("node")}, Inventory{installed("node", "OpenJS.NodeJS.LTS", "20.11.1")}},
                {endless});
  const auto started = std::chrono::steady_clock::now();
  runner.run_here({step(install, catalog_tool("node"))});
  const auto took = std::chrono::steady_clock::now() - started;
  // Must come before the wait, since the source has no end of its own and its reader would keep
  // the workers busy for ever.
  stop->store(true);
  runner.wait_idle();

  // Cut at the bound (20 x 100 ms), well before the test stopped it.
  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::needs_attention);
  EXPECT_EQ(queue.jobs[0].message, texts::not_verified);
  // The limit is far above the nominal 2 s so that a slow machine does not fail the test.
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST_F(RunnerFlow, FailedFinalSaveSendsOneStorageErrorAndLeavesTheQueueIdle) {
  // The database becomes unwritable while the precheck runs.
  runner.on_scan([this] {
    // The path changes inside the scan because admission needs a working database first. A
    // directory at that path cannot be opened as a database file, so the saves that follow fail.
    app.state().db_path = folder.path() / "unwritable";
    std::filesystem::create_directories(app.state().db_path);
  });
  runner.script({Inventory{absent("git")}}, {});
  runner.run_here({step(install, catalog_tool("git")), step(install, catalog_tool("node"))});

  const Snapshot queue = app.queue();
  EXPECT_FALSE(queue.active);
  EXPECT_FALSE(queue.cancelRequested);
  // The scan itself would let the install go ahead, but a queue that cannot be saved stops the job
  // before its installer; none is scripted. The job behind it is cancelled.
  EXPECT_EQ(queue.jobs[0].status, job_status::needs_attention);
  EXPECT_THAT(queue.jobs[0].message, ::testing::StartsWith("Geçmiş açılamadı: "));
  EXPECT_EQ(queue.jobs[1].status, job_status::cancelled);
  const std::vector<testing_support::EmittedEvent> events = app.events();
  // One event for the whole plan, even though more than one job changes its state after the path
  // has gone bad.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "storage-error");
  // The payload is JSON, so the message is compared in its quoted and escaped form.
  EXPECT_EQ(events[0].payload, nlohmann::json(queue.jobs[0].message).dump());
}

// The status and message are compared just when the job may not proceed, so cases that proceed
// leave them empty. Both are views and need text that lives as long as the test program.
struct PrecheckCase {
  std::string label;
  Tool tool;
  JobAction action;
  std::optional<std::string> target;
  Detection detection;
  bool proceed;
  std::string_view status;
  std::string_view message;
};

class RunnerPrecheck : public ::testing::TestWithParam<PrecheckCase> {};

TEST_P(RunnerPrecheck, FirstMatchingRuleDecides) {
  const PrecheckCase& c = GetParam();
  const PrecheckOutcome outcome = precheck_job(c.detection, c.tool, c.action, c.target);
  EXPECT_EQ(outcome.proceed, c.proceed);
  if (!c.proceed) {
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.message, c.message);
  }
}

const std::string lts = "OpenJS.NodeJS.LTS";

// Without a target, any installed copy makes an install a skip. With one, a copy from another
// channel does not count: Python 3.12.4 does not block 3.13.1. A copy without a package id does,
// so node v18.0.0 stops a pinned 20.11.1. These rules do not consult the update records; git
// 2.44.0 passes here, and the runner compares it with its record separately.
INSTANTIATE_TEST_SUITE_P(
    Rules, RunnerPrecheck,
    ::testing::Values(
        PrecheckCase{"install_absent", catalog_tool("git"), install, {}, absent("git"), true, {}, {}},
        PrecheckCase{"install_installed_elsewhere", catalog_tool("git"), install, {},
                     installed("git", "Git.MinGit", "2.0"), false, job_status::skipped, texts::already_installed},
        PrecheckCase{"pinned_node_other_copy", catalog_tool("node"), install, "20.11.1",
                     installed("node", {copy_of(std::nullopt, "v18.0.0")}), false, job_status::needs_attention,
                     texts::pinned_version_changed},
        PrecheckCase{"pinned_other_channel_only", catalog_tool("python"), install, "3.13.1",
                     installed("python", "Python.Python.3.12", "3.12.4"), true, {}, {}},
        PrecheckCase{"pinned_same_version", catalog_tool("git"), install, "2.44.0", installed("git", git, "2.44.0"),
                     false, job_status::skipped, texts::pinned_version_present},
        PrecheckCase{"pinned_other_version", catalog_tool("git"), install, "2.45.1", installed("git", git, "2.44.0"),
                     false, job_status::needs_attention, texts::pinned_version_changed},
        PrecheckCase{"pinned_installation_without_version", catalog_tool("git"), install, "2.45.1",
                     installed("git", {copy_of(git, std::nullopt)}), false, job_status::needs_attention,
                     texts::pinned_version_changed},
        PrecheckCase{"upgrade_not_installed", catalog_tool("git"), upgrade, "2.45.1", absent("git"), false,
                     job_status::needs_attention, texts::upgrade_unverifiable},
        PrecheckCase{"upgrade_target_present", catalog_tool("git"), upgrade, "2.45.1", installed("git", git, "2.45.1"),
                     false, job_status::skipped, texts::upgrade_target_present},
        PrecheckCase{"upgrade_older", catalog_tool("git"), upgrade, "2.45.1", installed("git", git, "2.44.0"), true,
                     {}, {}},
        PrecheckCase{"uninstall_absent", catalog_tool("node"), uninstall, {},
                     installed("node", {copy_of(std::nullopt, "v20.0.0")}), false, job_status::skipped,
                     texts::uninstall_not_found},
        PrecheckCase{"uninstall_version_changed", catalog_tool("git"), uninstall, "2.43.0",
                     installed("git", git, "2.44.0"), false, job_status::needs_attention,
                     texts::uninstall_version_changed},
        PrecheckCase{"uninstall_present", catalog_tool("node"), uninstall, {}, installed("node", lts, "20.11.1"), true,
                     {}, {}}),
    [](const ::testing::TestParamInfo<PrecheckCase>& info) { return info.param.label; });

// Verification is stricter about identity than the precheck: Git.MinGit is enough to skip an
// install, but it does not prove that one of Git.Git worked.
TEST(RunnerVerify, InventoryShowsTheIntendedResult) {
  const Tool git_tool = catalog_tool("git");
  struct Case {
    JobAction action;
    std::optional<std::string> target;
    // Kept as a result so that a failed scan can be a case too; it must not pass for a successful
    // uninstall.
    Result<Inventory> scan;
    bool verified;
  };
  // With a target, the version must be known and equal; without one, the package alone is enough,
  // even with no version. An uninstall aimed at 2.44.0 is verified while 2.45.1 is present, since
  // the targeted version is gone. An inventory with no entry for the tool proves nothing, unlike
  // an entry that says it was not detected.
  const std::vector<Case> cases = {
      {install, std::nullopt, Inventory{installed("git", git, "2.45.1")}, true},
      {install, "2.45.1", Inventory{installed("git", git, "2.44.0")}, false},
      {install, std::nullopt, Inventory{installed("git", "Git.MinGit", "2.45.1")}, false},
      {upgrade, "2.45.1", Inventory{installed("git", git, "2.45.1")}, true},
      {upgrade, std::nullopt, Inventory{installed("git", {copy_of(git, std::nullopt)})}, true},
      {upgrade, "2.45.1", Inventory{installed("git", {copy_of(git, std::nullopt)})}, false},
      {uninstall, std::nullopt, Inventory{absent("git")}, true},
      {uninstall, "2.44.0", Inventory{installed("git", git, "2.45.1")}, true},
      {uninstall, std::nullopt, Inventory{installed("git", git, "2.45.1")}, false},
      {uninstall, std::nullopt, Inventory{}, false},
      {uninstall, std::nullopt, Inventory{unknown("git")}, false},
      {uninstall, std::nullopt, Error{"scan failed"}, false},
  };
  // The cases have no labels, so the index identifies a failing one, counted from 0 in the order
  // of the table.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(verify_job_against_inventory(cases[i].scan, git_tool, cases[i].action, cases[i].target),
              cases[i].verified)
        << "case " << i;
  }
}

}  // namespace
}  // namespace vantora
