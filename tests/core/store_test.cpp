/*
 * Runs the snapshot store against real SQLite files in a folder made fresh for each test. The
 * store is driven through open_store, load_snapshot, save_snapshot and clear_history, while a
 * second, raw connection reads the row, damages it, adds a trigger or holds a lock. Both sides
 * find the file through AppState, whose queue is the in-memory copy that clear_history must keep
 * in step with the row. Error tests pin the message prefixes that tell a failed open, read and
 * save apart, and several also check that the stored payload is left as it was.
 */
#include "core/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/app_state.hpp"
#include "tests/support/regex_matchers.hpp"
#include "tests/support/test_system.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

// A raw connection for looking at or tampering with the file behind the store's back.
class RawDb {
 public:
  // sqlite3_open creates a missing file, so a test can also use this to make a database before the
  // store has seen it. A failed open is recorded as a test failure and does not stop the test.
  explicit RawDb(const fs::path& path) {
    EXPECT_EQ(sqlite3_open(test_support::utf8(path).c_str(), &db_), SQLITE_OK);
    // Like the store's own connections: a COMMIT that meets a waiting writer's brief read lock waits for it.
    sqlite3_busy_timeout(db_, 5000);
  }
  // A temporary RawDb closes at the end of its statement, so one-line uses leave no connection or
  // lock behind for the store to meet.
  ~RawDb() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* message = nullptr;
    // Runs all statements in the text, so a test can begin a transaction and write in one call.
    // The message is SQLite's own allocation and is printed before it is freed; freeing null does
    // nothing.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
  }
  // The single text value of a query, or "<none>" when it yields no row.
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    std::string out = "<none>";
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(stmt, 0);
      // Copied here because the column's memory belongs to the statement and goes with
      // sqlite3_finalize.
      out = value ? reinterpret_cast<const char*>(value) : "<null>";
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The same count gives an equal snapshot each time, so tests rebuild the expected value instead of
// keeping it. The Turkish letters send multi-byte UTF-8 through the database.
Snapshot sample_snapshot(int jobs) {
  Snapshot snapshot;
  for (int i = 0; i < jobs; ++i) {
    Job job;
    job.id = "job-" + std::to_string(i);
    job.toolId = "git";
    job.status = std::string(job_status::succeeded);
    job.message = "Kurulum doğrulandı.";
    job.logs = {"satır 1", "satır 2"};
    job.createdAt = 1700000000000;
    job.exitCode = 0;
    snapshot.jobs.push_back(job);
  }
  return snapshot;
}

class StateStore : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time out of each
    // other's files.
    dir_ = fs::path(testing::TempDir()) /
           ("vantora-store-" + std::to_string(test_support::process_id()) + "-" + info->test_suite_name() + "-" + info->name());
    // A run that ended early may have left this folder behind, and an old row would break the
    // tests that expect an empty store.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only the path is set here. The file does not exist until the store or a RawDb opens it.
    state_.db_path = dir_ / "kestro.sqlite3";
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw, so a file that cannot be deleted does not fail a
    // finished test.
    fs::remove_all(dir_, ignored);
  }

  // Reads over a new connection and therefore sees only what has been committed, not a write still
  // pending elsewhere.
  std::string stored_payload() { return RawDb(state_.db_path).text("SELECT payload FROM state WHERE id = 1"); }

  fs::path dir_;
  AppState state_;
};

TEST_F(StateStore, NewDatabaseStartsEmptyAndKeepsOneRow) {
  {
    Result<StoreConnection> connection = open_store(state_.db_path);
    ASSERT_TRUE(connection.ok()) << connection.error();
    EXPECT_TRUE(fs::exists(state_.db_path));
    // With no row in the table, loading succeeds with a default Snapshot; an empty history is not
    // an error.
    const Result<Snapshot> loaded = load_snapshot(*connection);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, Snapshot{});
  }
  // Neither opening nor loading may write a row of its own.
  EXPECT_EQ(RawDb(state_.db_path).text("SELECT count(*) FROM state"), "0");

  const Snapshot first = sample_snapshot(1);
  Snapshot second = sample_snapshot(3);
  // The second snapshot differs in job count and in a flag, so reading it back proves that the
  // first was replaced.
  second.active = true;
  ASSERT_TRUE(save_snapshot(state_, first).ok());
  ASSERT_TRUE(save_snapshot(state_, second).ok());

  EXPECT_EQ(RawDb(state_.db_path).text("SELECT count(*) FROM state"), "1");
  EXPECT_EQ(stored_payload(), serialize_snapshot(second).value());
  Result<StoreConnection> connection = open_store(state_.db_path);
  ASSERT_TRUE(connection.ok());
  const Result<Snapshot> loaded = load_snapshot(*connection);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, second);
}

TEST_F(StateStore, CreatesTheTableInAnExistingDatabaseWithoutIt) {
  RawDb(state_.db_path).exec("CREATE TABLE preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
  Result<StoreConnection> connection = open_store(state_.db_path);
  ASSERT_TRUE(connection.ok()) << connection.error();
  const Result<Snapshot> loaded = load_snapshot(*connection);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, Snapshot{});
  EXPECT_EQ(RawDb(state_.db_path).text("SELECT name FROM sqlite_master WHERE name = 'state'"), "state");
}

TEST_F(StateStore, UnreadablePayloadIsReportedAndLeftUntouched) {
  struct Case {
    const char* payload;
    const char* reader_message;
  };
  // The damage ranges from text cut short to a missing field, a short array, a repeated key and
  // bad UTF-8: the bytes ED A0 80 would encode a surrogate, which UTF-8 forbids.
  for (const Case& c : {Case{"{\"jobs\":[", "syntax error"},
                        Case{"{\"jobs\":[],\"active\":false}", "missing field `cancelRequested`"},
                        Case{"[[],false]", "invalid length 2, expected struct Snapshot with 3 elements"},
                        // Rows in the writer's own form up to the damage.
                        Case{R"({"jobs":[{"id":"1","id":"1","toolId":"git","status":"succeeded","message":"",)"
                             R"("logs":[],"createdAt":1,"exitCode":0,"rebootRequired":false,"action":"install",)"
                             R"("targetVersion":null,"packageId":null,"dependsOn":null}],"active":false,)"
                             R"("cancelRequested":false})",
                             "duplicate field `id`"},
                        Case{"{\"jobs\":[{\"id\":\"1\",\"toolId\":\"git\",\"status\":\"succeeded\",\"message\":\"\","
                             "\"logs\":[\"a\xed\xa0\x80\"],\"createdAt\":1,\"exitCode\":0,\"rebootRequired\":false,"
                             "\"action\":\"install\",\"targetVersion\":null,\"packageId\":null,\"dependsOn\":null}],"
                             "\"active\":false,\"cancelRequested\":false}",
                             "ill-formed UTF-8"}}) {
    SCOPED_TRACE(c.payload);
    // The first pass needs this open to create the table that the DELETE below works on.
    ASSERT_TRUE(open_store(state_.db_path).ok());
    RawDb raw(state_.db_path);
    raw.exec("DELETE FROM state;");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(test_support::utf8(state_.db_path).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO state(id, payload) VALUES (1, ?1)", -1, &insert, nullptr),
              SQLITE_OK);
    // Binding passes quotes and ill-formed bytes through unchanged, with no SQL quoting.
    // SQLITE_STATIC makes no copy, which suits string literals that outlive the statement.
    sqlite3_bind_text(insert, 1, c.payload, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    Result<StoreConnection> connection = open_store(state_.db_path);
    ASSERT_TRUE(connection.ok()) << connection.error();
    const Result<Snapshot> loaded = load_snapshot(*connection);
    ASSERT_FALSE(loaded.ok());
    EXPECT_THAT(loaded.error(), StartsWith("Geçmiş verisi okunamadı: "));
    EXPECT_THAT(loaded.error(), HasSubstr(c.reader_message));
    EXPECT_THAT(loaded.error(), test_support::ContainsPattern("at line [0-9]+ column [0-9]+$"));
    EXPECT_EQ(stored_payload(), c.payload);
  }
}

TEST_F(StateStore, UnopenablePathsReportOpenFailure) {
  std::ofstream(dir_ / "plain-file") << "x";
  fs::create_directories(dir_ / "a-folder");
  // A folder in place of the file, a plain file in place of the parent folder, and a parent that
  // does not exist: the store must not create missing folders.
  for (const fs::path& path : {dir_ / "a-folder", dir_ / "plain-file" / "kestro.sqlite3",
                               dir_ / "missing-folder" / "kestro.sqlite3"}) {
    SCOPED_TRACE(path.string());
    const Result<StoreConnection> connection = open_store(path);
    ASSERT_FALSE(connection.ok());
    EXPECT_THAT(connection.error(), StartsWith("Geçmiş açılamadı: "));

    const Status saved = save_snapshot(path, sample_snapshot(1));
    ASSERT_FALSE(saved.ok());
    // Saving passes the error of opening on as it is, without the save prefix.
    EXPECT_EQ(saved.error(), connection.error());
  }
}

TEST_F(StateStore, FileThatIsNotADatabaseGivesTheDatabaseTextAlone) {
  // SQLite looks at the header only on first access, so the plain open succeeds and the failure
  // comes from a later step, without the open prefix.
  std::ofstream(state_.db_path, std::ios::binary) << std::string(4096, 'x');
  const Result<StoreConnection> connection = open_store(state_.db_path);
  ASSERT_FALSE(connection.ok());
  EXPECT_EQ(connection.error(), "file is not a database");
  EXPECT_EQ(save_snapshot(state_, sample_snapshot(1)).error(), "file is not a database");
}

TEST_F(StateStore, FailedWriteReportsSaveFailure) {
  ASSERT_TRUE(save_snapshot(state_, sample_snapshot(1)).ok());
  const std::string before = stored_payload();
  // The row already exists, so the second save has to update it and fires the trigger. ABORT
  // undoes that statement, and its text ends up in the store's error.
  RawDb(state_.db_path)
      .exec("CREATE TRIGGER refuse BEFORE UPDATE ON state BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
  const Status saved = save_snapshot(state_, sample_snapshot(2));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Geçmiş kaydedilemedi: disk refused");
  EXPECT_EQ(stored_payload(), before);
}

TEST_F(StateStore, WriteLockHeldPastTheBusyTimeoutFailsTheSave) {
  ASSERT_TRUE(save_snapshot(state_, sample_snapshot(1)).ok());
  RawDb holder(state_.db_path);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
  holder.exec("BEGIN IMMEDIATE; UPDATE state SET payload = payload;");
  const Status saved = save_snapshot(state_, sample_snapshot(2));  // waits the full 5 s
  holder.exec("ROLLBACK;");
  ASSERT_FALSE(saved.ok());
  // The save prefix shows that opening got past the lock and that it was the write that timed out.
  EXPECT_EQ(saved.error(), "Geçmiş kaydedilemedi: database is locked");
}

// The saver meets a write lock held by another connection and waits until it is released.
TEST_F(StateStore, ConcurrentWriterIsWaitedFor) {
  ASSERT_TRUE(save_snapshot(state_, sample_snapshot(1)).ok());
  RawDb holder(state_.db_path);
  holder.exec("BEGIN IMMEDIATE; UPDATE state SET payload = 'held';");

  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  Status saved;
  std::thread saver([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      started = true;
    }
    changed.notify_all();
    // The save cannot get the write lock before the COMMIT below, so it lands last however the
    // threads are scheduled.
    saved = save_snapshot(state_.db_path, sample_snapshot(4));
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The flag is checked under the mutex, so a notification sent before this wait begins is not
    // lost.
    changed.wait(lock, [&] { return started; });
  }
  holder.exec("COMMIT;");
  // Joining first makes it valid to read `saved`, which the other thread wrote without a lock.
  saver.join();
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(stored_payload(), serialize_snapshot(sample_snapshot(4)).value());
}

TEST_F(StateStore, ClearHistoryRefusedWhileAPlanRuns) {
  state_.queue = sample_snapshot(2);
  state_.queue.active = true;
  ASSERT_TRUE(save_snapshot(state_, state_.queue).ok());
  const std::string before = stored_payload();

  const Status cleared = clear_history(state_);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "Aktif kurulum sırasında geçmiş temizlenemez.");
  EXPECT_EQ(state_.queue.jobs.size(), 2u);
  EXPECT_EQ(stored_payload(), before);

  // Once the plan has ended both copies are emptied.
  state_.queue.active = false;
  // Set so that the comparison below shows the flags being reset along with the jobs.
  state_.queue.cancelRequested = true;
  ASSERT_TRUE(clear_history(state_).ok());
  EXPECT_EQ(state_.queue, Snapshot{});
  EXPECT_EQ(stored_payload(), R"({"jobs":[],"active":false,"cancelRequested":false})");
}

TEST_F(StateStore, ClearHistoryKeepsMemoryWhenTheWriteFails) {
  state_.queue = sample_snapshot(2);
  state_.db_path = dir_;  // a folder: the database cannot be opened
  const Status cleared = clear_history(state_);
  ASSERT_FALSE(cleared.ok());
  EXPECT_THAT(cleared.error(), StartsWith("Geçmiş açılamadı: "));
  // The in-memory queue may be emptied only after the write has succeeded; otherwise the two
  // copies would disagree.
  EXPECT_EQ(state_.queue, sample_snapshot(2));
}

}  // namespace
}  // namespace vantora
