// How the queue reaches the database row and the page: kept texts of final jobs, writes outside the queue
// lock in the order their texts were taken, polls that wait for a status change to be stored, and
// installer lines stored together once per interval.
#include "core/queue_saves.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log_capture.hpp"
#include "core/queue_text.hpp"
#include "core/runner.hpp"
#include "core/store.hpp"
#include "tests/support/fake_app.hpp"
#include "tests/support/queue_fakes.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/write_lock_holder.hpp"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeApp;
using testing_support::read_stored_queue;
using testing_support::ScriptedLines;
using testing_support::TempFolder;
using testing_support::WriteLockHolder;
using ::testing::HasSubstr;
using ::testing::Not;

Job job_with(std::string id, std::string_view status, std::vector<std::string> logs = {}) {
  Job job;
  job.id = std::move(id);
  job.toolId = "git";
  job.status = std::string(status);
  // Quotes, a backslash, a tab and non-ASCII letters make the text comparisons cover JSON escaping
  // as well.
  job.message = "İleti \"tırnaklı\" \\ ve\tsekme";
  job.logs = std::move(logs);
  job.createdAt = 1700000000000;
  job.packageId = "Git.Git";
  return job;
}

class QueueSaves : public ::testing::Test {
 protected:
  // Sets up two final jobs, 1-0 and 1-1, and then 2-0, which is still installing. Tests reach them
  // by index as well as by id, so their order matters. Storing the queue here makes the row equal
  // to memory when each test starts.
  void SetUp() override {
    std::lock_guard lock(state().queue_mutex);
    state().queue.jobs.push_back(job_with("1-0", job_status::succeeded, {"bir", "iki"}));
    state().queue.jobs.push_back(job_with("1-1", job_status::needs_attention, {"üç"}));
    state().queue.jobs.push_back(job_with("2-0", job_status::installing, {"dört"}));
    state().queue.active = true;
    ASSERT_TRUE(store_queue_locked(state()).ok());
  }

  AppState& state() { return app.state(); }
  std::string memory_text() { return serialize_snapshot(app.queue()).value(); }
  // Reads the row from the database, so comparing it with app.queue() shows whether memory was
  // really stored. A failed read is reported and gives an empty snapshot.
  Snapshot stored() {
    Result<Snapshot> row = read_stored_queue(state().db_path);
    EXPECT_TRUE(row.ok()) << row.error();
    return row.ok() ? *row : Snapshot{};
  }
  // Compare this with a count taken earlier in the test, not with zero, because SetUp has already
  // stored the queue.
  std::uint64_t writes() { return state().queue_writer.writes.load(); }

  // Must stay above app, whose initialiser uses its path. Members are destroyed in reverse order,
  // so the folder also outlasts the app.
  TempFolder folder;
  FakeApp app{folder.path()};
};

TEST_F(QueueSaves, JoinedTextIsTheSerialisedQueueAndKeepsTheTextsOfFinalJobs) {
  // Held for the whole test, so the queue cannot change between taking a text and serialising the
  // queue to compare with it.
  std::lock_guard lock(state().queue_mutex);
  Result<QueueText> first = take_queue_text(state());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(join_queue_text(*first), serialize_snapshot(state().queue).value());

  // A final job must be altered through change_job, so that its kept text is not used again.
  Job* changed = change_job(state(), "1-1");
  ASSERT_NE(changed, nullptr);
  changed->message = "Yeniden denendi";
  changed->logs.push_back("Yeniden denendi");
  // A field outside the jobs is changed too, which the second text must show although the text of
  // 1-0 is kept.
  state().queue.cancelRequested = true;
  Result<QueueText> second = take_queue_text(state());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(join_queue_text(*second), serialize_snapshot(state().queue).value());
  EXPECT_EQ(first->jobs[0], second->jobs[0]) << "a finished job is written once";
  EXPECT_NE(first->jobs[1], second->jobs[1]) << "a changed job is written again";
}

// A page that reads the whole queue without the finished jobs' logs: which jobs come without them, in
// which replies, and that the rest of a job stays as the whole reply writes it.
TEST_F(QueueSaves, RepliesWithoutFinishedLogsLeaveOutOnlyTheLogsOfFinalJobs) {
  std::lock_guard lock(state().queue_mutex);
  auto reply = [&](const SnapshotAsk& ask) {
    Result<SnapshotReplyParts> parts = take_snapshot_reply(state(), ask);
    EXPECT_TRUE(parts.ok());
    return nlohmann::json::parse(snapshot_reply_text(*parts));
  };
  // Gives one flag per job in queue order. It tests for the member itself, so an empty log list
  // would still count as held.
  auto with_logs = [](const nlohmann::json& reply) {
    std::vector<bool> out;
    for (const auto& job : reply["jobs"]) out.push_back(job.contains("logs"));
    return out;
  };
  struct Case {
    const char* name;
    SnapshotAsk ask;
    std::vector<bool> logs_held;
  };
  // No revision, an empty one and one from another line all bring back the whole queue of three
  // jobs; the flag alone decides about finished logs. Job 2-0 is still installing, so its logs
  // come either way.
  const std::vector<Case> cases = {
      {"whole, logs asked for", {std::nullopt, true}, {true, true, true}},
      {"whole, finished logs left out", {std::nullopt, false}, {false, false, true}},
      {"new line, logs asked for", {std::string(""), true}, {true, true, true}},
      {"new line, finished logs left out", {std::string(""), false}, {false, false, true}},
      {"revision of another line", {std::string("other-1"), false}, {false, false, true}},
  };
  const nlohmann::json whole = nlohmann::json::parse(serialize_snapshot(state().queue).value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json got = reply(c.ask);
    EXPECT_EQ(with_logs(got), c.logs_held);
    for (std::size_t i = 0; i < got["jobs"].size(); ++i) {
      nlohmann::json expected = whole["jobs"][i];
      if (!c.logs_held[i]) expected.erase("logs");
      EXPECT_EQ(got["jobs"][i], expected) << i;
    }
  }

  // A job that ends after the page's copy comes whole with the changes, logs and all; a finished job
  // changed again (a retry's message) is written again without its logs.
  const std::string held = reply({std::string(""), false})["revision"];
  Job* ended = change_job(state(), "2-0");
  ASSERT_NE(ended, nullptr);
  ended->status = std::string(job_status::succeeded);
  // held names the queue before 2-0 ended, so one job comes back instead of three. Its logs are
  // included although they were not asked for, because the page's copy was made while the job was
  // running and may lack its last lines.
  const nlohmann::json changes = reply({held, false});
  ASSERT_EQ(changes["jobs"].size(), 1U);
  EXPECT_EQ(changes["jobs"][0]["logs"], nlohmann::json::array({"dört"}));
  Job* retried = change_job(state(), "1-1");
  ASSERT_NE(retried, nullptr);
  retried->message = "Yeniden denendi";
  // Without a revision the whole queue comes back. 2-0 is final by now, so none of the three jobs
  // has logs.
  const nlohmann::json again = reply({std::nullopt, false});
  EXPECT_EQ(again["jobs"][1]["message"], "Yeniden denendi");
  EXPECT_EQ(with_logs(again), (std::vector<bool>{false, false, false}));
}

// The result follows queue order, not request order: asking for 2-0 and then 1-0 puts 1-0 first.
// An unknown id is left out, a repeated one is written once, and no match gives an empty object
// instead of an error.
TEST_F(QueueSaves, JobLogsAreReadByIdInQueueOrder) {
  std::lock_guard lock(state().queue_mutex);
  struct Case {
    std::vector<std::string> ids;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"2-0", "1-0"}, R"({"1-0":["bir","iki"],"2-0":["dört"]})"},
      {{"1-1", "yok", "1-1"}, R"({"1-1":["üç"]})"},
      {{"yok"}, "{}"},
      {{}, "{}"},
  };
  for (const Case& c : cases) {
    const Result<std::string> text = take_job_logs_text(state(), c.ids);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.expected);
  }
}

TEST_F(QueueSaves, StatusWriteLeavesTheQueueLockAndPollsWaitUntilItIsStored) {
  // Keeps the database write lock taken, so the status write cannot finish before holder.reset().
  // The optional lets the test choose that moment.
  std::optional<WriteLockHolder> holder(std::in_place, state().db_path);
  // The call returns only after its write, so it needs a thread of its own while the test looks at
  // the state in between.
  auto status_saved = std::async(std::launch::async, [&] {
    return update_job_status(state(), "2-0", job_status::verifying, "Doğrulanıyor");
  });
  // The change is in memory while its write waits for the database.
  for (;;) {
    {
      // Taken anew for each look and released before the sleep, because the update needs the same
      // lock to make its change.
      std::lock_guard lock(state().queue_mutex);
      if (state().queue_ledger.unwritten_changes == 1) break;
    }
    std::this_thread::sleep_for(1ms);
  }

  // The queue lock is free: a log line goes in without waiting for the write.
  ASSERT_TRUE(append_installer_line(state(), "2-0", "satır").ok());
  // The reply may come later and from another thread, so a promise carries it to the test.
  std::promise<Result<std::string>> polled;
  request_snapshot(state(), SnapshotAsk{}, [&](Result<std::string> reply) { polled.set_value(std::move(reply)); });
  auto reply = polled.get_future();
  // Silence for 100 ms shows that the poll is held back; the next line shows that the status call
  // is still waiting for its write as well.
  EXPECT_EQ(reply.wait_for(100ms), std::future_status::timeout) << "shown before it was stored";
  EXPECT_EQ(status_saved.wait_for(0ms), std::future_status::timeout);

  // Once the lock is gone the write can finish, and the waiting poll is answered with the stored
  // status.
  holder.reset();
  ASSERT_TRUE(status_saved.get().ok());
  const Result<std::string> text = reply.get();
  ASSERT_TRUE(text.ok());
  EXPECT_THAT(*text, HasSubstr(R"("status":"verifying")"));
  EXPECT_EQ(stored().jobs.at(2).status, job_status::verifying);
}

// Each thread changes a job of its own, but all of them write the same row. Together they make 240
// status changes and, on even steps, 120 log lines. If an older text could land last, the row
// would lack some of these and differ from memory.
TEST_F(QueueSaves, QueueConcurrencyAnOlderTextNeverReplacesANewerOne) {
  constexpr int writers = 6;
  constexpr int changes = 40;
  {
    std::lock_guard lock(state().queue_mutex);
    // Added in memory only; the writes made by the threads bring these jobs into the row.
    for (int w = 0; w < writers; ++w) state().queue.jobs.push_back(job_with("w-" + std::to_string(w), "installing"));
  }
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    // w is captured by value, because the loop goes on changing it while the threads run.
    threads.emplace_back([this, w] {
      for (int c = 0; c < changes; ++c) {
        const std::string id = "w-" + std::to_string(w);
        if (c % 2 == 0) (void)append_installer_line(state(), id, "satır " + std::to_string(c));
        EXPECT_TRUE(update_job_status(state(), id, job_status::installing, "adım " + std::to_string(c)).ok());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The last write to end holds the last change, whichever thread took its text first.
  EXPECT_EQ(stored(), app.queue());
}

TEST_F(QueueSaves, LinesWithinOneIntervalMakeOneSave) {
  // Long enough for all hundred lines to arrive within one interval, so that no save falls due
  // halfway.
  state().queue_writer.pacing.min_interval = 400ms;
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back("Extracting " + std::to_string(i));
  ScriptedLines source(lines);
  const std::uint64_t before = writes();
  ASSERT_TRUE(pump_installer_log(app, "2-0", source).ok());
  EXPECT_EQ(writes(), before + 1);
  // With only one write made, equality shows that it came after the last line and left nothing
  // unsaved when the source ended.
  EXPECT_EQ(stored(), app.queue());
  EXPECT_EQ(stored().jobs.at(2).logs.back(), "Extracting 99");
}

// A line alone changes memory but not the row. The status change then makes a single write that
// takes the waiting line along.
TEST_F(QueueSaves, ALineIsShownAtOnceAndAStatusChangeRightAfterItStoresItAtOnce) {
  const std::uint64_t before = writes();
  ASSERT_TRUE(append_installer_line(state(), "2-0", "Kurulum sürüyor").ok());
  // Read straight after the call, so the reply must arrive before request_snapshot returns. An
  // unsaved line does not hold a poll back, unlike an unsaved status change.
  std::string shown;
  request_snapshot(state(), SnapshotAsk{}, [&](Result<std::string> reply) { shown = reply.value(); });
  EXPECT_THAT(shown, HasSubstr("Kurulum sürüyor"));
  EXPECT_THAT(stored().jobs.at(2).logs, Not(::testing::Contains("Kurulum sürüyor")));
  EXPECT_EQ(writes(), before);

  ASSERT_TRUE(update_job_status(state(), "2-0", job_status::verifying, "Doğrulanıyor").ok());
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(stored(), app.queue());
}

TEST_F(QueueSaves, NothingUnsavedMeansNoWrite) {
  const std::uint64_t before = writes();
  // SetUp has just stored the queue, so this call must succeed without writing.
  ASSERT_TRUE(store_unsaved_queue(state()).ok());
  EXPECT_EQ(writes(), before);
  ASSERT_TRUE(append_installer_line(state(), "2-0", "son satır").ok());
  ASSERT_TRUE(store_unsaved_queue(state()).ok());
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(stored(), app.queue());
}

// The wait is ten times the last write, but at least 250 ms. The two rules meet at 25 ms; 40 ms
// already gives 400 ms, and 1500 ms gives 15 seconds, so slow writes are spaced further apart.
TEST(SavePacing, LinesWaitTheFloorOrTenTimesTheLastWrite) {
  struct Case {
    std::chrono::milliseconds last_write;
    std::chrono::milliseconds expected;
  };
  for (const Case c : {Case{0ms, 250ms}, Case{10ms, 250ms}, Case{25ms, 250ms}, Case{40ms, 400ms},
                       Case{1500ms, 15000ms}}) {
    QueueWriter writer;
    // The writer keeps the duration in nanoseconds, so the milliseconds of the case are converted
    // first.
    writer.last_write_ns = std::chrono::nanoseconds(c.last_write).count();
    EXPECT_EQ(line_save_interval(writer), c.expected) << c.last_write.count();
  }
}

}  // namespace
}  // namespace vantora
