// The runner against real child processes: the WinGet simulator as winget.exe, real pipes, real SQLite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "core/admission.hpp"
#include "core/inventory.hpp"
#include "core/queue_texts.hpp"
#include "core/runner.hpp"
#include "core/store.hpp"
#include "core/updates.hpp"
#include "core/versions.hpp"
#include "platform/process.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"
#include "tests/support/windows_11_machine.hpp"
#include "tests/support/winget_sim.hpp"

namespace vantora {
namespace {

using test_support::sim_fault;
using test_support::sim_installed;
using test_support::sim_source;
using test_support::WingetSim;
using testing_support::FakeApp;
using testing_support::TempFolder;
using ::testing::ElementsAre;

// The id must be in the catalogue, because neither the load nor the lookup is checked before being
// dereferenced. The tool is returned by value since the loaded list ends with this call.
Tool catalog_tool(std::string_view id) {
  Result<std::vector<Tool>> tools = load_catalog();
  return *find_tool(*tools, id);
}

// Puts the arguments into the order PlannedJob expects, so that tests can leave out the rarer
// ones. depends_on_step is the zero-based index of an earlier step in the same plan, not a job id.
PlannedJob step(JobAction action, std::string_view tool, std::optional<std::string> target = std::nullopt,
                std::optional<std::string> scope = std::nullopt,
                std::optional<std::size_t> depends_on_step = std::nullopt) {
  return PlannedJob{depends_on_step, catalog_tool(tool), std::move(target), std::move(scope), action};
}

// Joins a simulated WinGet, a temporary folder and a fake application to the real runner. A test
// edits sim.state(), calls write() so that the separate winget.exe process sees the change, then
// runs a plan and examines app.queue(), the stored database or the simulator's recorded
// invocations. run() works through the plan before it returns; run_on_thread() leaves the test
// free to act while a job is in progress, and the test then has to wait for the workers itself.
class RunnerThroughWinget : public ::testing::Test {
 protected:
  RunnerThroughWinget() {
    // Versions are listed newest first. Packages with two versions give tests something to upgrade
    // from or pin to.
    sim.state().sourcePackages = {sim_source("Git.Git", {"2.45.1", "2.44.0"}),
                                  sim_source("OpenJS.NodeJS.LTS", {"20.12.2", "20.11.1"}),
                                  sim_source("Python.Python.3.13", {"3.13.1"}),
                                  sim_source("MongoDB.Compass.Full", {"1.44.0", "1.40.0"})};
    sim.write();
    services = default_runner_services(app);
  }
  // Runner threads and output readers use app and services, so they must have finished before the
  // members are destroyed, even when a failed assertion ended the test early.
  ~RunnerThroughWinget() override { services.workers->wait_idle(); }

  // Passes the plan through real admission, but with a launch callback that just keeps the
  // admitted jobs. The test can then start the runner inline or on a thread. The callback writes
  // to a local variable, so it must run before enqueue_plan returns; if admission fails, the
  // failure is recorded and the list stays empty.
  std::vector<QueuedJob> admit(const std::vector<PlannedJob>& plan) {
    std::vector<QueuedJob> admitted;
    EXPECT_TRUE(enqueue_plan(app, app.state(), plan, [&](AppHandle&, std::vector<QueuedJob> jobs) {
                  admitted = std::move(jobs);
                }).ok());
    return admitted;
  }
  void run(const std::vector<PlannedJob>& plan) {
    run_operation_queue(app, admit(plan), services);
    services.workers->wait_idle();
  }
  void run_on_thread(const std::vector<PlannedJob>& plan) { launch_runner(app, admit(plan), services); }
  // The runner reads the queue from another thread, so the flag is set under the queue's mutex.
  void request_cancel() {
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.cancelRequested = true;
  }

  // The order of these members matters: app is built from folder's path, and destruction runs in
  // reverse, so the folder outlives the application that keeps its database there.
  WingetSim sim;
  TempFolder folder;
  FakeApp app{folder.path()};
  RunnerServices services;
};

TEST_F(RunnerThroughWinget, InstallerCodesDecideTheVerdict) {
  struct Case {
    std::uint32_t code;
    std::string_view status;
    std::int32_t stored_code;
    bool reboot;
  };
  // A code other than 0 need not mean failure: 3010 and 0x8A150109 both count as success with a
  // restart pending, while 1 is a plain failure. The third column is the code as a signed 32-bit
  // number, so 0x8A150109 becomes -1978334967.
  const std::vector<Case> cases = {
      {0, job_status::succeeded, 0, false},
      {3010, job_status::succeeded, 3010, true},
      {0x8A150109u, job_status::succeeded, -1978334967, true},
      {1, job_status::failed, 1, false},
  };
  for (const Case& c : cases) {
    // A successful round leaves Git installed in the simulator. Clearing it makes the next round
    // start from the same point, and assigning the fault list replaces the previous code instead
    // of adding to it.
    sim.state().installed.clear();
    sim.state().faults = {sim_fault("install", c.code)};
    sim.write();
    run({step(JobAction::install, "git")});
    // Finished jobs stay in the queue from round to round, so the latest is at the back. The same
    // growth is why index 2 below is the third case.
    const Job job = app.queue().jobs.back();
    EXPECT_EQ(job.status, c.status) << c.code;
    EXPECT_EQ(job.exitCode, c.stored_code);
    EXPECT_EQ(job.rebootRequired, c.reboot);
  }
  // The stored row keeps WinGet's code as a signed 32-bit number, and survives a restart.
  Result<StoreConnection> connection = open_store(app.state().db_path);
  ASSERT_TRUE(connection.ok()) << connection.error();
  Result<Snapshot> reloaded = load_snapshot(*connection);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error();
  EXPECT_EQ(*reloaded, app.queue());
  EXPECT_EQ(reloaded->jobs.at(2).exitCode, -1978334967);
  // One call for each of the four cases shows that the failed install was not tried again.
  EXPECT_EQ(sim.invocations_of("install").size(), 4u);
}

TEST_F(RunnerThroughWinget, InstallerOutputOfBothStreamsIsCapturedClean) {
  // Combines the awkward kinds of output in one run: both streams mixed, progress drawing, invalid
  // bytes and a last line without a newline.
  test_support::SimInstallerOutput output;
  output.lines = 30;
  output.stderrMode = "interleaved";
  output.progress = true;
  output.invalidUtf8 = true;
  output.noFinalNewline = true;
  sim.state().installerOutput = output;
  sim.write();
  run({step(JobAction::install, "git")});

  const Job job = app.queue().jobs.at(0);
  EXPECT_EQ(job.status, job_status::succeeded);
  // More than the 30 installer lines are expected because the runner adds its own: the precheck
  // text comes first, and the verifying text stands just before the final line.
  ASSERT_GT(job.logs.size(), 30u);
  EXPECT_EQ(job.logs.front(), texts::prechecking);
  EXPECT_EQ(job.logs[job.logs.size() - 2], texts::verifying);
  for (const std::string& line : job.logs) {
    // The loop variable is unsigned so that UTF-8 bytes pass: 0xEF is 239 here but would be -17 as
    // a signed char and fail the comparison. Tab is the one control character allowed; escape
    // sequences and carriage returns must be gone.
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 || c == '\t') << line;
  }
  // Invalid bytes must leave a visible trace as U+FFFD, whose UTF-8 form is EF BF BD, rather than
  // vanish from the log.
  EXPECT_TRUE(std::any_of(job.logs.begin(), job.logs.end(),
                          [](const std::string& l) { return l.find("\xef\xbf\xbd") != std::string::npos; }));
}

TEST_F(RunnerThroughWinget, CancelWhileInstallingLetsTheCurrentJobFinish) {
  // The gate holds the simulated installer so that the cancel request is certain to arrive while
  // it runs. The order is essential: wait for the install to start, request the cancel, then open
  // the gate. Without the wait the cancel could come before the first job had begun and give a
  // different result.
  const auto installer = sim.add_gate("install", "Git.Git");
  run_on_thread({step(JobAction::install, "git"), step(JobAction::install, "node"), step(JobAction::install, "python")});
  ASSERT_TRUE(sim.wait_until_running("install"));
  request_cancel();
  WingetSim::open_gate(installer);
  services.workers->wait_idle();

  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded);
  EXPECT_EQ(queue.jobs[1].message, texts::cancelled_before_start);
  EXPECT_EQ(queue.jobs[2].message, texts::cancelled_before_start);
  EXPECT_EQ(sim.invocations_of("install").size(), 1u);
  EXPECT_FALSE(queue.active);
  // The request is cleared when the run ends; left set, it would carry over to the next plan.
  EXPECT_FALSE(queue.cancelRequested);
}

TEST_F(RunnerThroughWinget, CancelDuringThePrecheckStartsNoInstaller) {
  // Here the gate holds the export call that the precheck makes, so the cancel comes after the
  // first job has begun but before its installer. That gives the first job a different text from
  // the second, which never began, and no install call is recorded.
  const auto precheck = sim.add_gate("export", std::nullopt, 1);
  run_on_thread({step(JobAction::install, "git"), step(JobAction::install, "node")});
  ASSERT_TRUE(sim.wait_until_running("export"));
  request_cancel();
  WingetSim::open_gate(precheck);
  services.workers->wait_idle();

  const Snapshot queue = app.queue();
  EXPECT_THAT(queue.jobs[0].logs, ElementsAre(texts::prechecking, texts::cancelled_before_installer));
  EXPECT_EQ(queue.jobs[1].message, texts::cancelled_before_start);
  EXPECT_TRUE(sim.invocations_of("install").empty());
}

TEST_F(RunnerThroughWinget, ExitAfterCurrentEndsTheAppAfterTheFinalSave) {
  const auto installer = sim.add_gate("install", "Git.Git");
  run_on_thread({step(JobAction::install, "git"), step(JobAction::install, "node")});
  ASSERT_TRUE(sim.wait_until_running("install"));
  {
    // Both flags are set while queue_mutex is held, so a thread that takes that mutex sees either
    // neither or both. Were the cancel visible first, the runner could finish without noticing
    // that it should also end the application. Code that needs both mutexes should take them in
    // this order to avoid a deadlock.
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.cancelRequested = true;
    std::lock_guard exit_lock(app.state().exit_after_current_mutex);
    app.state().exit_after_current = true;
  }
  WingetSim::open_gate(installer);
  services.workers->wait_idle();

  // Exactly one exit request with code 0 is expected. The queue is then read from the database
  // instead of memory, because after an exit only the saved state remains.
  EXPECT_THAT(app.exit_codes(), ElementsAre(0));
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored->active);
  EXPECT_EQ(stored->jobs[0].status, job_status::succeeded);
  EXPECT_EQ(stored->jobs[1].status, job_status::cancelled);
}

TEST_F(RunnerThroughWinget, MissingWingetNeedsAttentionAndCancelsTheRest) {
  // Without winget.exe the precheck cannot tell what is installed, so the first job is left for
  // the user to look at. The remaining jobs would meet the same obstacle and are cancelled,
  // whatever their action.
  sim.hide_winget();
  run({step(JobAction::install, "git"), step(JobAction::uninstall, "node"), step(JobAction::install, "python")});
  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::needs_attention);
  EXPECT_EQ(queue.jobs[0].message, texts::precheck_unverifiable);
  EXPECT_EQ(queue.jobs[1].message, texts::cancelled_before_start);
  EXPECT_EQ(queue.jobs[2].message, texts::cancelled_before_start);
}

TEST_F(RunnerThroughWinget, UserCopyRemovalWithRebootHoldsBackTheMachineInstall) {
  sim.state().installed = {sim_installed("MongoDB.Compass.Full", "1.40.0", "user")};
  sim.state().faults = {sim_fault("uninstall", 3010)};
  sim.write();
  // The last argument, 0, makes the machine-wide install depend on the removal in step 0. The
  // removal returns 3010, so it succeeds but needs a restart, and that alone is enough to hold
  // back the install.
  run({step(JobAction::uninstall, "mongo-compass", std::nullopt, "user"),
       step(JobAction::install, "mongo-compass", "1.44.0", "machine", 0)});

  const Snapshot queue = app.queue();
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded);
  EXPECT_TRUE(queue.jobs[0].rebootRequired);
  EXPECT_EQ(queue.jobs[1].status, job_status::needs_attention);
  EXPECT_EQ(queue.jobs[1].message, texts::dependency_not_met);
  EXPECT_EQ(sim.invocations_of("export").size(), 2u);  // precheck and verification of the removal only
  EXPECT_TRUE(sim.invocations_of("install").empty());
  const std::vector<test_support::SimInvocation> removals = sim.invocations_of("uninstall");
  ASSERT_EQ(removals.size(), 1u);
  // The scope has to reach WinGet's command line, so that the removal is aimed at the user's copy
  // and not at a machine-wide one.
  EXPECT_THAT(removals[0].argv, ::testing::Contains("user"));
}

TEST_F(RunnerThroughWinget, LeftoverProcessHoldingThePipesDoesNotFreezeTheQueue) {
  test_support::SimFault linger;
  // The install leaves a helper process behind that keeps the output pipes open until its gate
  // file is opened. A reader waiting for the end of the output would therefore wait just as long;
  // reader_grace is what lets the queue move on.
  linger.verb = "install";
  linger.packageId = "Git.Git";
  linger.lingerGate = test_support::utf8(sim.make_gate_file("helper"));
  sim.state().faults = {linger};
  sim.write();
  // Long enough for the readers of a normal run on a loaded machine; the lingering one outlasts it.
  services.reader_grace = std::chrono::milliseconds(3000);
  // Calls the runner directly because run() would go on to wait for idle workers while the gate is
  // still closed and a reader is still held up.
  run_operation_queue(app, admit({step(JobAction::install, "git"), step(JobAction::install, "node")}), services);

  const Snapshot queue = app.queue();
  EXPECT_FALSE(queue.active);
  EXPECT_EQ(queue.jobs[0].status, job_status::needs_attention);
  EXPECT_EQ(queue.jobs[0].message, texts::not_verified);
  EXPECT_EQ(queue.jobs[1].status, job_status::succeeded);  // a late reader does not cancel the rest
  // Releases the helper so that the late reader can end; the wait here and the one in the
  // destructor depend on it.
  WingetSim::open_gate(*linger.lingerGate);
  services.workers->wait_idle();
}

}  // namespace
}  // namespace vantora

namespace vantora {
namespace {

// Planning, admission and the runner with every outside step real: registry file, scans, scope probes,
// installers.
class QueueThroughWinget : public RunnerThroughWinget {
 protected:
  // The base class waits too, but its destructor runs only after windows_11 has been destroyed.
  // Waiting here keeps the simulated machine in place until the last thread is done.
  ~QueueThroughWinget() override { services.workers->wait_idle(); }
  OperationServices operation_services() {
    OperationServices s = default_operation_services(app);
    s.launch = thread_launch(services);  // the test's runner services, so it can wait for the thread
    return s;
  }

  test_support::Windows11Machine windows_11{folder.path()};
};

TEST_F(QueueThroughWinget, UserOnlyCompassUpgradeMovesTheCopyToTheMachine) {
  sim.state().installed = {sim_installed("MongoDB.Compass.Full", "1.40.0", "user")};
  sim.write();
  // The known update is entered by hand in place of a check, so the upgrade request below has a
  // target; its version 1.44.0 matches this record.
  app.state().background_state->update_status.updates = {
      {"mongo-compass", "1.40.0", "1.44.0", "MongoDB.Compass.Full"}};

  Status started = start_operation(
      app, {{"mongo-compass"}, JobAction::upgrade, true, {{"mongo-compass", "1.44.0"}}, {}}, operation_services());
  ASSERT_TRUE(started.ok()) << started.error();
  services.workers->wait_idle();

  const Snapshot queue = app.queue();
  // One upgrade request turns into two jobs: removal of the user's copy, then a machine-wide
  // install that depends on it. The simulator must end with a single copy, which shows that the
  // old one was replaced and not joined by a second.
  ASSERT_EQ(queue.jobs.size(), 2u);
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded) << queue.jobs[0].message;
  EXPECT_EQ(queue.jobs[1].status, job_status::succeeded) << queue.jobs[1].message;
  EXPECT_EQ(queue.jobs[1].dependsOn, queue.jobs[0].id);
  const std::vector<test_support::SimInstalled> installed = sim.read_state().installed;
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].version, "1.44.0");
  EXPECT_EQ(installed[0].scope, "machine");
}

TEST_F(QueueThroughWinget, PinnedVersionReplacesTheInstalledCopy) {
  sim.state().installed = {sim_installed("Git.Git", "2.45.1")};
  sim.write();
  Result<std::vector<std::string>> versions = package_versions_blocking(app, "git", "Git.Git");
  ASSERT_TRUE(versions.ok()) << versions.error();
  EXPECT_THAT(*versions, ElementsAre("2.45.1", "2.44.0"));

  // The fourth field would name the copy to be replaced. Left empty while 2.45.1 is installed, the
  // request is turned down. It also leaves nothing in the queue: the count further down finds just
  // the two jobs of the agreed request.
  const StartVersionRequest refused{"git", "Git.Git", "2.44.0", std::nullopt, true};
  Status unconfirmed = start_version_installation(app, refused, operation_services());
  ASSERT_FALSE(unconfirmed.ok());
  EXPECT_EQ(unconfirmed.error(), texts::replacement_needs_consent);

  // Consent names the package and the version being given up, here 2.45.1, and the pinned older
  // version 2.44.0 is what gets installed. The plan is again a removal followed by an install.
  const StartVersionRequest agreed{"git", "Git.Git", "2.44.0", VersionReplacement{"Git.Git", "2.45.1"}, true};
  Status started = start_version_installation(app, agreed, operation_services());
  ASSERT_TRUE(started.ok()) << started.error();
  services.workers->wait_idle();

  const Snapshot queue = app.queue();
  ASSERT_EQ(queue.jobs.size(), 2u);
  EXPECT_EQ(queue.jobs[0].status, job_status::succeeded) << queue.jobs[0].message;
  EXPECT_EQ(queue.jobs[1].status, job_status::succeeded) << queue.jobs[1].message;
  const std::vector<test_support::SimInstalled> installed = sim.read_state().installed;
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].version, "2.44.0");
}

// The machine `scripts/run.sh` starts against: its installed tools and updates are there, and every
// package id of the catalogue, channels included, installs and uninstalls through planning, admission
// and the runner, and lists an older version to pin. (Not a "Queue" suite name: too slow for TSan.)
class DemoMachine : public QueueThroughWinget {};

TEST_F(DemoMachine, EveryCatalogPackageInstallsAndUninstalls) {
  // The simulator writes its own demo state to the file this fixture uses, so the test reads it
  // back before changing it. The failure text below takes the program's error output if it ran and
  // the start error if it did not.
  const Result<CapturedRun> written =
      run_captured({"winget.exe", {"--sim-write-demo-state", test_support::utf8(sim.state_path())}});
  ASSERT_TRUE(written.ok() && written->exit_code == 0) << (written.ok() ? written->err : written.error());
  test_support::SimState demo = sim.read_state();
  demo.installerOutput = {};  // the demo's installers print slowly on purpose; only their effect counts here
  sim.write(demo);

  const Result<std::vector<UpdateRecord>> updates = check_for_updates(app);
  ASSERT_TRUE(updates.ok()) << updates.error();
  std::vector<std::string> updated;
  for (const UpdateRecord& update : *updates) updated.push_back(update.toolId);
  EXPECT_THAT(updated, ::testing::UnorderedElementsAre("git", "node", "python", "vscode"));

  const Result<std::vector<Detection>> scan = scan_tools_blocking(app);
  ASSERT_TRUE(scan.ok()) << scan.error();
  std::map<std::string, std::string> demo_installed;
  // The package id is dereferenced only for tools reported as installed. The resulting map from
  // tool to package is both the expected list and the first plan to uninstall.
  for (const Detection& detection : *scan) {
    if (detection.status == detection_status::installed) demo_installed[detection.toolId] = *detection.packageId;
  }
  EXPECT_THAT(demo_installed, ::testing::UnorderedElementsAre(
                                  ::testing::Pair("git", "Git.Git"), ::testing::Pair("node", "OpenJS.NodeJS.LTS"),
                                  ::testing::Pair("powershell", "Microsoft.PowerShell"),
                                  ::testing::Pair("python", "Python.Python.3.12"),
                                  ::testing::Pair("terminal", "Microsoft.WindowsTerminal"),
                                  ::testing::Pair("vscode", "Microsoft.VisualStudioCode")));

  // Reads the simulator's state afresh on each call, so a result kept in a variable is a snapshot
  // of that moment.
  const auto installed_ids = [&] {
    std::set<std::string> ids;
    for (const test_support::SimInstalled& p : sim.read_state().installed) ids.insert(p.id);
    return ids;
  };
  // One plan over the given channels; every step must succeed. The history is emptied first: every save
  // writes all of it, and the walk would otherwise spend its time rewriting finished jobs.
  const auto run_plan = [&](JobAction action, const std::map<std::string, std::string>& channels) {
    // An assertion that fails in here leaves only this lambda, not the test, so the walk goes on
    // with the next plan. Emptying the history also makes the job count below belong to this plan
    // alone: one job per channel, with no extra removals.
    ASSERT_TRUE(clear_history(app.state()).ok());
    StartOperationRequest request;
    for (const auto& [tool, package] : channels) request.toolIds.push_back(tool);
    request.action = action;
    request.agreementsAccepted = true;
    request.packageIds = channels;
    const Status started = start_operation(app, request, operation_services());
    ASSERT_TRUE(started.ok()) << started.error();
    services.workers->wait_idle();
    const Snapshot queue = app.queue();
    ASSERT_EQ(queue.jobs.size(), channels.size());
    for (const Job& job : queue.jobs) {
      EXPECT_EQ(job.status, job_status::succeeded) << job.toolId << ": " << job.message;
    }
  };

  // Removes what the demo state brought along, so that the walk starts without those tools and
  // each install in it is a fresh one.
  run_plan(JobAction::uninstall, demo_installed);
  for (const auto& [tool, package] : demo_installed) EXPECT_FALSE(installed_ids().contains(package)) << package;

  // Round k takes every tool's k-th channel, so a tool is never installed twice over.
  Result<std::vector<Tool>> catalog = load_catalog();
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  std::size_t walked = 0;
  // Round 0 takes each tool's main package, and round k takes alias k - 1. A tool with two aliases
  // thus takes part in rounds 0, 1 and 2 and then drops out. The loop ends at the first round in
  // which no tool has a channel left.
  for (std::size_t round = 0;; ++round) {
    std::map<std::string, std::string> channels;
    for (const Tool& tool : *catalog) {
      if (round == 0) channels[tool.id] = tool.packageId;
      else if (round <= tool.packageAliases.size()) channels[tool.id] = tool.packageAliases[round - 1].packageId;
    }
    if (channels.empty()) break;
    walked += channels.size();
    for (const auto& [tool, package] : channels) {
      const Result<std::vector<std::string>> versions = package_versions_blocking(app, tool, package);
      ASSERT_TRUE(versions.ok()) << package << ": " << versions.error();
      EXPECT_GE(versions->size(), 2u) << package;
    }
    run_plan(JobAction::install, channels);
    const std::set<std::string> after_install = installed_ids();
    for (const auto& [tool, package] : channels) EXPECT_TRUE(after_install.contains(package)) << package;
    // Uninstalling within the same round clears the way for the tool's next channel, which would
    // otherwise meet a copy from the previous one.
    run_plan(JobAction::uninstall, channels);
    const std::set<std::string> after_removal = installed_ids();
    for (const auto& [tool, package] : channels) EXPECT_FALSE(after_removal.contains(package)) << package;
  }
  // The sum of main packages and aliases over the whole catalogue. It guards against a walk that
  // silently skips channels, and it has to be adjusted whenever a channel is added or removed.
  EXPECT_EQ(walked, 82u);
}

}  // namespace
}  // namespace vantora
