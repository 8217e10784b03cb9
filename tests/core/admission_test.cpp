/*
 * Tests how a plan enters the job queue, both directly through enqueue_plan and through
 * start_operation, which checks a request first. Each test has its own FakeApp on a temporary
 * folder, and a LaunchRecorder stands where the runner would start. Since no runner works the jobs
 * off, an admitted plan leaves the queue active until the test clears that flag. The checks
 * compare three things that must agree: the queue in memory, the queue stored in the database and
 * the recorded launches.
 */
#include "core/admission.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/queue_saves.hpp"
#include "core/queue_texts.hpp"
#include "core/text.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"
#include "tests/support/start_line.hpp"
#include "tests/support/write_lock_holder.hpp"

namespace vantora {
namespace {

using testing_support::FakeApp;
using testing_support::TempFolder;
using testing_support::WriteLockHolder;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Both results are dereferenced unchecked, so the id must be one the catalog holds. The tool is
// returned by value because the loaded list ends with this function.
Tool catalog_tool(std::string_view id) {
  Result<std::vector<Tool>> tools = load_catalog();
  return *find_tool(*tools, id);
}

// depends_on_step is the zero-based position of another step in the same plan, not a job id;
// admission turns it into one.
PlannedJob install_step(std::string_view id, std::optional<std::size_t> depends_on_step = std::nullopt) {
  return PlannedJob{depends_on_step, catalog_tool(id), std::nullopt, std::nullopt, JobAction::install};
}

// Records every launch instead of starting a runner.
struct LaunchRecorder {
  // Launches can be recorded from several threads, as in the concurrency test below. The returned
  // function keeps a pointer to this recorder, which must therefore outlive it.
  std::mutex mutex;
  std::vector<std::vector<QueuedJob>> launches;
  RunnerLaunch launch() {
    return [this](AppHandle&, std::vector<QueuedJob> jobs) {
      std::lock_guard lock(mutex);
      launches.push_back(std::move(jobs));
    };
  }
};

class QueueAdmission : public ::testing::Test {
 protected:
  Status admit(const std::vector<PlannedJob>& plan) { return enqueue_plan(app, app.state(), plan, recorder.launch()); }
  // Does what the end of a run would do to the flag. Without it the next admit() is refused as
  // busy; the jobs themselves stay in the queue as history.
  void finish_plan() {
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.active = false;
  }

  // folder comes before app because app is built from its path, and members are destroyed in
  // reverse order, so the folder outlasts the app.
  TempFolder folder;
  FakeApp app{folder.path()};
  LaunchRecorder recorder;
};

// The plan has three steps, and the last depends on the second, so the test covers ids, dependency
// translation, storage and launch in one go. The finished job put in beforehand must stay first
// and unchanged.
TEST_F(QueueAdmission, AppendsQueuedJobsSavesAndLaunchesOnce) {
  Job old;
  old.id = "5-0";
  old.status = "succeeded";
  app.state().queue.jobs.push_back(old);

  const std::uint64_t before = now_millis();
  PlannedJob uninstall = install_step("mongo-compass");
  uninstall.action = JobAction::uninstall;
  uninstall.scope = "user";
  // Step 1 is the uninstall, so this job's dependsOn must become the id that ends in "-1".
  PlannedJob install = install_step("mongo-compass", 1);
  install.targetVersion = "1.44.0";
  install.scope = "machine";
  ASSERT_TRUE(admit({install_step("git"), uninstall, install}).ok());

  const Snapshot queue = app.queue();
  EXPECT_TRUE(queue.active);
  EXPECT_FALSE(queue.cancelRequested);
  ASSERT_EQ(queue.jobs.size(), 4u);
  EXPECT_EQ(queue.jobs[0], old);
  // The jobs of a plan share one creation time, which is also the front part of their ids: with
  // 1700000000000 the three ids end in "-0", "-1" and "-2" after that number.
  const std::uint64_t created = queue.jobs[1].createdAt;
  EXPECT_GE(created, before);
  const std::string prefix = std::to_string(created) + "-";
  // Whole jobs are compared, so the fields not set here are checked too: they must still have
  // their defaults.
  Job expected_git;
  expected_git.id = prefix + "0";
  expected_git.toolId = "git";
  expected_git.status = "queued";
  expected_git.message = std::string(texts::job_waiting);
  expected_git.createdAt = created;
  expected_git.action = JobAction::install;
  expected_git.packageId = "Git.Git";
  EXPECT_EQ(queue.jobs[1], expected_git);
  EXPECT_EQ(queue.jobs[2].id, prefix + "1");
  EXPECT_EQ(queue.jobs[2].dependsOn, std::nullopt);
  EXPECT_EQ(queue.jobs[3].id, prefix + "2");
  EXPECT_EQ(queue.jobs[3].dependsOn, prefix + "1");
  EXPECT_EQ(queue.jobs[3].targetVersion, "1.44.0");
  EXPECT_EQ(queue.jobs[3].createdAt, created);

  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, queue);

  ASSERT_EQ(recorder.launches.size(), 1u);
  const std::vector<QueuedJob>& jobs = recorder.launches[0];
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[1].scope, "user");
  EXPECT_EQ(jobs[2], (QueuedJob{prefix + "2", catalog_tool("mongo-compass"), "1.44.0", prefix + "1", "machine",
                                JobAction::install}));
}

// Covers three refusals: a queue that is still active, an empty plan and a save that fails. After
// each one the snapshot must equal the one taken just before, and the launch count must stay at 1.
TEST_F(QueueAdmission, RefusalsLeaveTheQueueUntouchedAndStartNothing) {
  ASSERT_TRUE(admit({install_step("git")}).ok());
  const Snapshot running = app.queue();

  Status busy = admit({install_step("node")});
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), texts::queue_busy);
  EXPECT_EQ(app.queue(), running);
  EXPECT_EQ(recorder.launches.size(), 1u);

  finish_plan();
  const Snapshot idle = app.queue();
  Status empty = admit({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), texts::empty_plan);
  EXPECT_EQ(app.queue(), idle);

  // A save that fails puts jobs and flags back.
  {
    std::lock_guard lock(app.state().queue_mutex);
    // Set so that the comparison after the failed save covers this flag as well as the jobs.
    app.state().queue.cancelRequested = true;
  }
  const Snapshot before_failure = app.queue();
  // A folder at the database path cannot be opened as a database file, which forces the save to
  // fail.
  app.state().db_path = folder.path() / "folder-not-file";
  std::filesystem::create_directories(app.state().db_path);
  Status unsaved = admit({install_step("node")});
  ASSERT_FALSE(unsaved.ok());
  EXPECT_EQ(app.queue(), before_failure);
  EXPECT_EQ(recorder.launches.size(), 1u);
}

// A long history takes a while to write. The window's thread answers polls and must not wait on the queue
// lock meanwhile; the poll itself waits until the plan is stored.
TEST_F(QueueAdmission, StoresThePlanOutsideTheQueueLockAndAPollSeesItOnlyOnceStored) {
  ASSERT_TRUE(admit({install_step("git")}).ok());
  finish_plan();
  // Blocks the write of the second plan for as long as the test wants. It is optional so that
  // reset() can release it in the middle of the test.
  std::optional<WriteLockHolder> holder(std::in_place, app.state().db_path);
  auto admitted = std::async(std::launch::async, [&] { return admit({install_step("node")}); });

  const auto deadline = std::chrono::steady_clock::now() + 3s;
  // Waits for the moment when the plan is in memory but not yet written, seen as one unwritten
  // change. try_to_lock matters: if the queue lock were held during the write, a blocking lock
  // would hang here instead of reaching the deadline message.
  for (bool in_memory = false; !in_memory;) {
    std::unique_lock lock(app.state().queue_mutex, std::try_to_lock);
    if (lock.owns_lock()) in_memory = app.state().queue_ledger.unwritten_changes == 1;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the queue lock stayed held while the plan was written";
    if (!in_memory) std::this_thread::sleep_for(1ms);
  }
  std::promise<Result<std::string>> polled;
  request_snapshot(app.state(), SnapshotAsk{}, [&](Result<std::string> reply) { polled.set_value(std::move(reply)); });
  auto reply = polled.get_future();
  // The poll was asked while the write is held up, so silence for 100 ms shows that it is waiting.
  // The launch count is still that of the first plan.
  EXPECT_EQ(reply.wait_for(100ms), std::future_status::timeout) << "shown before it was stored";
  EXPECT_EQ(recorder.launches.size(), 1u) << "started before it was stored";

  // From here the write can go through; then the admission returns, the poll is answered with the
  // new job and the second launch is recorded.
  holder.reset();
  ASSERT_TRUE(admitted.get().ok());
  const Result<std::string> text = reply.get();
  ASSERT_TRUE(text.ok());
  EXPECT_THAT(*text, ::testing::HasSubstr(R"("toolId":"node")"));
  EXPECT_EQ(recorder.launches.size(), 2u);
}

TEST_F(QueueAdmission, JobIdsNeverRepeatOnesTheQueueHolds) {
  // A history that already holds ids for the coming two seconds, as after the clock went back.
  const std::uint64_t now = now_millis();
  // Adds 2000 jobs, one for each millisecond, each with the id that a plan admitted in that
  // millisecond would give its first job.
  for (std::uint64_t t = now; t < now + 2000; ++t) {
    Job job;
    job.id = std::to_string(t) + "-0";
    job.status = "succeeded";
    app.state().queue.jobs.push_back(job);
  }
  ASSERT_TRUE(admit({install_step("git"), install_step("node", 0)}).ok());
  finish_plan();
  // The second plan follows at once, so its ids must also avoid those just given to the first one.
  ASSERT_TRUE(admit({install_step("git")}).ok());

  std::set<std::string> ids;
  // insert() reports false in second for an id already seen, which names the duplicate in the
  // failure message.
  for (const Job& job : app.queue().jobs) EXPECT_TRUE(ids.insert(job.id).second) << job.id;
  const std::vector<QueuedJob>& first = recorder.launches.at(0);
  // The dependency must name the id the first job really received, after any clash was avoided.
  EXPECT_EQ(first[1].dependsOn, first[0].jobId);
}

// Both threads are released together and submit plans of different length, 1 and 2 jobs, so the
// final queue size shows that just the winner's jobs are there. The outcome does not depend on
// timing: even if one admission runs entirely after the other, the queue is still active and the
// later one is refused.
TEST(QueueAdmissionConcurrency, OnlyOneOfTwoSimultaneousPlansIsAdmitted) {
  TempFolder folder;
  FakeApp app(folder.path());
  LaunchRecorder recorder;
  test_support::StartLine start(2);
  Status results[2];
  std::thread admissions[2];
  const std::vector<PlannedJob> plans[2] = {{install_step("git")}, {install_step("node"), install_step("python")}};
  for (int i = 0; i < 2; ++i) {
    admissions[i] = std::thread([&, i] {
      start.arrive_and_wait();
      // Each thread writes its own slot, and the slots are read after the joins, so they need no
      // lock.
      results[i] = enqueue_plan(app, app.state(), plans[i], recorder.launch());
    });
  }
  for (auto& t : admissions) t.join();

  // Exactly one success: two successes or two failures would make the values equal.
  ASSERT_NE(results[0].ok(), results[1].ok());
  const int winner = results[0].ok() ? 0 : 1;
  EXPECT_EQ(results[1 - winner].error(), texts::queue_busy);
  EXPECT_EQ(app.queue().jobs.size(), plans[winner].size());
  Result<Snapshot> stored = testing_support::read_stored_queue(app.state().db_path);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, app.queue());
  EXPECT_EQ(recorder.launches.size(), 1u);
}

// start_operation with every outside step replaced, recording which ran.
class QueueStartOperation : public ::testing::Test {
 protected:
  // The functions capture this fixture, so a test changes what the next start() sees by setting
  // members, and reads scans and probes to learn which steps ran.
  OperationServices services() {
    OperationServices s;
    s.is_windows_11 = [this] { return windows_11; };
    s.scan = [this]() -> Result<std::vector<Detection>> {
      ++scans;
      if (scan_error) return Error{*scan_error};
      return inventory;
    };
    // The comma expression counts the probe and then returns user_only.
    s.user_only_probe = [this](const std::string&) { return ++probes, user_only; };
    s.launch = recorder.launch();
    return s;
  }
  Status start(StartOperationRequest request) { return start_operation(app, request, services()); }
  void finish_plan_for_test() {
    std::lock_guard lock(app.state().queue_mutex);
    app.state().queue.active = false;
  }

  TempFolder folder;
  FakeApp app{folder.path()};
  LaunchRecorder recorder;
  bool windows_11 = true;
  bool user_only = false;
  std::optional<std::string> scan_error;
  std::vector<Detection> inventory;
  int scans = 0;
  int probes = 0;
};

// Covers install requests only; the last two fields stay empty because versions matter for the
// upgrades, which build their request directly.
StartOperationRequest install_request(std::vector<std::string> ids, bool agreed = true) {
  return StartOperationRequest{std::move(ids), JobAction::install, agreed, {}, {}};
}

// Several requests have more than one fault, and the expected text shows which check comes first.
// The first case lacks agreement, Windows 11 and a selection, yet reports the agreement. too_many
// also repeats "git" but fails on its size, and "x" twice is reported as unknown, not as a
// duplicate.
TEST_F(QueueStartOperation, ChecksRunInOrderAndAFailureQueuesNothing) {
  std::vector<std::string> all_ids;
  const Result<std::vector<Tool>> tools = load_catalog();
  for (const Tool& t : *tools) all_ids.push_back(t.id);
  std::vector<std::string> too_many = all_ids;
  too_many.push_back("git");

  struct Case {
    StartOperationRequest request;
    bool windows_11;
    std::optional<std::string> scan_error;
    std::string expected;
    // The number of scans expected: 0 for faults found in the request or the system version, 1
    // when the scan itself fails.
    int scans;
  };
  const std::vector<Case> cases = {
      {install_request({}, false), false, std::nullopt, std::string(texts::agreement_required), 0},
      {install_request({"git"}), false, std::nullopt, std::string(texts::windows_11_required), 0},
      {install_request({}), true, std::nullopt, std::string(texts::invalid_selection), 0},
      {install_request(too_many), true, std::nullopt, std::string(texts::invalid_selection), 0},
      {install_request({"git", "git"}), true, std::nullopt, std::string(texts::duplicate_tool), 0},
      {install_request({"x", "x"}), true, std::nullopt, std::string(texts::unknown_tool), 0},
      {install_request({"git"}), true, std::string("Katalog okunamadı"), "Katalog okunamadı", 1},
  };
  for (const Case& c : cases) {
    windows_11 = c.windows_11;
    scan_error = c.scan_error;
    // Reset for each case, since the counter belongs to the fixture and would add up.
    scans = 0;
    Status result = start(c.request);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(scans, c.scans) << c.expected;
  }
  EXPECT_TRUE(app.queue().jobs.empty());
  EXPECT_TRUE(recorder.launches.empty());

  scan_error.reset();
  // The whole catalog is accepted, while one id more was refused above, so the limit is the
  // catalog's own size. The 66 is written out and has to follow when the number of jobs this
  // produces changes.
  ASSERT_TRUE(start(install_request(all_ids)).ok());
  EXPECT_EQ(app.queue().jobs.size(), 66u);
}

// The first plan upgrades git alone and must not probe at all; the second adds mongo-compass and
// must probe once.
TEST_F(QueueStartOperation, UpgradeUsesTheKnownUpdatesAndProbesOnlyTheCompass) {
  app.state().background_state->update_status.updates = {
      {"git", "2.44.0", "2.45.1", "Git.Git"}, {"mongo-compass", "1.40.0", "1.44.0", "MongoDB.Compass.Full"}};
  // With a user-only installation the Compass upgrade is expected as two jobs, an uninstall
  // followed by an install that depends on it.
  user_only = true;
  ASSERT_TRUE(start({{"git"}, JobAction::upgrade, true, {{"git", "2.45.1"}}, {}}).ok());
  EXPECT_EQ(probes, 0);
  finish_plan_for_test();
  ASSERT_TRUE(start({{"git", "mongo-compass"}, JobAction::upgrade, true,
                     {{"git", "2.45.1"}, {"mongo-compass", "1.44.0"}}, {}})
                  .ok());
  EXPECT_EQ(probes, 1);
  // The second launch holds three jobs: git at 0, the Compass uninstall at 1 and its install at 2,
  // which is why the last id ends in "-2".
  const std::vector<QueuedJob>& jobs = recorder.launches.at(1);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[1].action, JobAction::uninstall);
  EXPECT_EQ(jobs[2].action, JobAction::install);
  EXPECT_EQ(jobs[2].dependsOn, jobs[1].jobId);
  EXPECT_THAT(jobs[2].jobId, ::testing::EndsWith("-2"));
}

}  // namespace
}  // namespace vantora
