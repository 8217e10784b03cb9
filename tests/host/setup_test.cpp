// Start-up against real temp folders and a real database file: the stored queue is restored and repaired,
// written back on every start, and an unreadable stored queue stops start-up without touching its row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "core/records.hpp"
#include "core/store.hpp"
#include "host/app_handle.hpp"
#include "host/setup.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/test_system.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::FakeShell;

// The stored row's payload, or nothing when the table has no row.
std::optional<std::string> stored_payload(const fs::path& db_path) {
  // Opened read-only, so looking at the row cannot create a missing file or change an existing
  // one. A failure on the way leaves `payload` empty, so a missing file or table reads the same as
  // a missing row.
  sqlite3* db = nullptr;
  std::optional<std::string> payload;
  if (sqlite3_open_v2(test_support::utf8(db_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT payload FROM state WHERE id = 1", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // The text belongs to the statement and is gone after `sqlite3_finalize`, so it is copied
      // into the string here.
      payload = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  // Also runs after a failed open, because SQLite usually hands back a handle even then; closing a
  // null handle does nothing.
  sqlite3_close(db);
  return payload;
}

// Writes the text straight into the row, past the program's serializer, so a test can store a
// payload that `save_snapshot` would not write. `open_store` provides the table on a new file. The
// return type is void because the ASSERT macros require it.
void store_raw_payload(const fs::path& db_path, const std::string& payload) {
  Result<StoreConnection> connection = open_store(db_path);
  ASSERT_TRUE(connection.ok()) << connection.error();
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection->handle(), "INSERT OR REPLACE INTO state(id, payload) VALUES (1, ?1)", -1,
                               &statement, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(statement, 1, payload.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
}

// Gives the logs, exit code, action and versions recognisable values, so a repair that resets or
// drops one of them shows up when whole jobs are compared.
Job job_with(std::string id, std::string status) {
  Job job;
  job.id = std::move(id);
  job.toolId = "git";
  job.status = std::move(status);
  job.message = "önceki mesaj";
  job.logs = {"satır 1", "satır 2"};
  job.createdAt = 1700000000000;
  job.exitCode = 3010;
  job.rebootRequired = true;
  job.action = JobAction::upgrade;
  job.targetVersion = "2.45.1";
  job.packageId = "Git.Git";
  return job;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // folders; the removal below clears what an earlier run with the same name left.
    root_ = fs::path(::testing::TempDir()) /
            ("vantora-setup-" + std::to_string(test_support::process_id()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // Only named here, not created: a fresh start has to make both folders itself.
    folders_ = AppFolders{root_ / "data" / "com.kestro.desktop", root_ / "cache" / "com.kestro.desktop"};
    db_path_ = folders_.data / "kestro.sqlite3";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The program's steps with the folders moved here and the tray replaced by a recorder.
  SetupSteps steps() {
    // Starts from the program's real steps and replaces two, so reading, repairing and saving run
    // against a real database file.
    SetupSteps steps = default_setup_steps();
    steps.resolve_folders = [this]() -> Result<AppFolders> { return folders_; };
    steps.setup_tray = [this](HostApp& app) -> Status {
      ++tray_calls_;
      // Reads the row and the state at the moment the tray would be built. Checked afterwards,
      // these copies prove that saving and handing over the state come first.
      row_seen_by_tray_ = stored_payload(db_path_);
      state_seen_by_tray_ = app.try_state() != nullptr;
      return tray_result_;
    };
    return steps;
  }

  Status run_setup() { return setup_app(app_, steps()); }

  fs::path root_;
  AppFolders folders_;
  fs::path db_path_;
  FakeShell shell_;
  // Built from `shell_`, which must stay declared above it: members are built in order of
  // declaration and destroyed in reverse, so the shell exists for the app's whole life.
  HostApp app_{shell_};
  int tray_calls_ = 0;
  std::optional<std::string> row_seen_by_tray_;
  bool state_seen_by_tray_ = false;
  Status tray_result_;
};

TEST_F(SetupTest, FreshStartCreatesFoldersAndWritesTheEmptyQueueBeforeTheTray) {
  Status result = run_setup();
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_TRUE(fs::is_directory(folders_.data));
  EXPECT_TRUE(fs::is_directory(folders_.cache));
  // Compared as text, so the order of the members and the absence of spaces are fixed as well.
  const std::string empty = R"({"jobs":[],"active":false,"cancelRequested":false})";
  EXPECT_EQ(stored_payload(db_path_), empty);
  EXPECT_EQ(tray_calls_, 1);
  EXPECT_EQ(row_seen_by_tray_, empty);
  EXPECT_TRUE(state_seen_by_tray_);

  AppState& state = app_.state();
  EXPECT_EQ(state.db_path, db_path_);
  EXPECT_EQ(state.cache_dir, folders_.cache);
  EXPECT_EQ(state.queue, Snapshot{});
  EXPECT_TRUE(state.version_cache.empty());
  EXPECT_FALSE(state.exit_after_current);
  ASSERT_NE(state.background_state, nullptr);
  EXPECT_TRUE(copy_known_updates(state).empty());
  EXPECT_EQ(state.background_state->settings, Settings{});
}

TEST_F(SetupTest, RepairsEveryInterruptedJobAndNothingElse) {
  struct Case {
    const char* status;
    bool interrupted;
  };
  // The last three differ from real statuses only in case or a trailing space. The match is exact,
  // so these jobs stay as they are.
  const Case cases[] = {
      {"queued", true},      {"prechecking", true}, {"installing", true},  {"verifying", true},
      {"succeeded", false},  {"failed", false},     {"cancelled", false},  {"skipped", false},
      {"needs_attention", false}, {"Queued", false}, {"installing ", false}, {"INSTALLING", false},
  };
  Snapshot stored;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    stored.jobs.push_back(job_with("1700000000000-" + std::to_string(i), cases[i].status));
  }
  // Both flags are set as a session that ended in the middle of its work would leave them. No job
  // runs after a start, so both must come back false.
  stored.active = true;
  stored.cancelRequested = true;
  fs::create_directories(folders_.data);
  ASSERT_TRUE(save_snapshot(db_path_, stored).ok());

  Status result = run_setup();
  ASSERT_TRUE(result.ok()) << result.error();

  const Snapshot& queue = app_.state().queue;
  ASSERT_EQ(queue.jobs.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].status);
    // Begins as a copy of the stored job and changes two members at most, so comparing whole jobs
    // proves that the rest was left alone.
    Job expected = stored.jobs[i];
    if (cases[i].interrupted) {
      expected.status = "needs_attention";
      expected.message = "Önceki oturum yarıda kaldı. Yeniden denemeden önce sistem taraması yapılacak.";
    }
    EXPECT_EQ(queue.jobs[i], expected);  // logs, exit code and the rest kept as they were
  }
  EXPECT_FALSE(queue.active);
  EXPECT_FALSE(queue.cancelRequested);
  // The row holds exactly the repaired queue.
  Result<std::string> written = serialize_snapshot(queue);
  ASSERT_TRUE(written.ok());
  // Serializing the queue in memory and comparing it with the row shows that disk and memory agree
  // after the repair.
  EXPECT_EQ(stored_payload(db_path_), written.value());
}

TEST_F(SetupTest, OldJobsWithoutTheLaterMembersAreReadAndWrittenBackWhole) {
  fs::create_directories(folders_.data);
  store_raw_payload(db_path_,
                    R"({"jobs":[{"id":"1-0","toolId":"git","status":"succeeded","message":"tamam","logs":[],)"
                    R"("createdAt":1,"exitCode":0,"rebootRequired":false}],"active":false,"cancelRequested":false})");

  Status result = run_setup();
  ASSERT_TRUE(result.ok()) << result.error();
  // A missing action becomes "install" and the other missing members become null. All of them are
  // written out, so the row is in the full form after one start.
  EXPECT_EQ(stored_payload(db_path_),
            R"({"jobs":[{"id":"1-0","toolId":"git","status":"succeeded","message":"tamam","logs":[],)"
            R"("createdAt":1,"exitCode":0,"rebootRequired":false,"action":"install","targetVersion":null,)"
            R"("packageId":null,"dependsOn":null}],"active":false,"cancelRequested":false})");
}

TEST_F(SetupTest, AnUnreadableStoredQueueStopsStartUpAndKeepsItsRow) {
  // Each payload fails at a different depth: the JSON itself, a top-level member, the members of a
  // job, and the type of a single value. The last one shows that a queue readable almost to its
  // end is still refused as a whole.
  const char* payloads[] = {
      "bu JSON değil",
      R"({"jobs":[],"cancelRequested":false})",                                    // no `active`
      R"({"jobs":[{"id":"1-0","toolId":"git","status":"queued"}],"active":true,"cancelRequested":false})",
      // The writer's own form up to a wrong type in the last member.
      R"({"jobs":[{"id":"1-0","toolId":"git","status":"succeeded","message":"","logs":[],"createdAt":1,)"
      R"("exitCode":0,"rebootRequired":false,"action":"install","targetVersion":null,"packageId":null,)"
      R"("dependsOn":5}],"active":false,"cancelRequested":false})",
  };
  for (const char* payload : payloads) {
    SCOPED_TRACE(payload);
    fs::remove_all(root_);
    fs::create_directories(folders_.data);
    store_raw_payload(db_path_, payload);
    // A new app for each payload, so the null state checked at the end speaks for this start
    // alone.
    FakeShell shell;
    HostApp app(shell);
    tray_calls_ = 0;

    Status result = setup_app(app, steps());

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(),
                ::testing::StartsWith("geçmiş deposu (" + test_support::utf8(db_path_) + "): Geçmiş verisi okunamadı: "));
    // The row must keep the unreadable text byte for byte; writing an empty queue over it would
    // lose the history.
    EXPECT_EQ(stored_payload(db_path_), std::string(payload));
    EXPECT_EQ(tray_calls_, 0);
    EXPECT_EQ(app.try_state(), nullptr);
  }
}

// Uses plain `sqlite3_open`, which creates the file but no tables, so the schema is exactly what
// `sql` makes. `open_store` would bring its own tables.
void run_sql(const fs::path& db_path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(test_support::utf8(db_path).c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  // Accepts null, which is what `message` holds when the statements succeed.
  sqlite3_free(message);
  sqlite3_close(db);
}

// Binary mode prevents newline conversion, so two reads can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A damaged database is refused with a text that names the file and the store that failed (the history
// or the preferences), keeps the reader's own prefix, and leaves the file exactly as it was.
TEST_F(SetupTest, ADamagedStoreIsNamedWithItsFileAndLeftAsItWas) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> damage;
    const char* store;
    const char* cause;
  };
  // The 4096 filler bytes go well past SQLite's 100-byte file header, so the header is read and
  // refused. A table of the wrong shape is kept as it is and shows up as a missing column.
  const Case cases[] = {
      {"not a database", [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(4096, 'x'); },
       "geçmiş deposu", "file is not a database"},
      {"history table of another shape",
       [](const fs::path& db) { run_sql(db, "CREATE TABLE state (id INTEGER PRIMARY KEY, other TEXT);"); },
       "geçmiş deposu", "no such column: payload"},
      {"unreadable history", [](const fs::path& db) { store_raw_payload(db, R"({"jobs":[]})"); }, "geçmiş deposu",
       "Geçmiş verisi okunamadı: "},
      {"preferences table of another shape",
       [](const fs::path& db) {
         // The history table has the right shape and no rows, so reading the history succeeds and
         // start-up gets as far as the preferences.
         run_sql(db,
                 "CREATE TABLE state (id INTEGER PRIMARY KEY CHECK (id = 1), payload TEXT NOT NULL);"
                 "CREATE TABLE preferences (key TEXT PRIMARY KEY, other TEXT);");
       },
       "tercihler deposu", "no such column: value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_);
    fs::create_directories(folders_.data);
    c.damage(db_path_);
    // Taken after the damage and before start-up, so it holds the exact bytes that must still be
    // there afterwards.
    const std::string before = file_bytes(db_path_);
    FakeShell shell;
    HostApp app(shell);
    tray_calls_ = 0;

    Status result = setup_app(app, steps());

    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), ::testing::HasSubstr(c.store));
    EXPECT_THAT(result.error(), ::testing::HasSubstr(test_support::utf8(db_path_)));
    EXPECT_THAT(result.error(), ::testing::HasSubstr(c.cause));
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the raw bytes
    // of both files.
    EXPECT_TRUE(file_bytes(db_path_) == before) << "the damaged file was written";
    EXPECT_EQ(tray_calls_, 0);
    EXPECT_EQ(app.try_state(), nullptr);
  }
}

// Preferences that cannot be loaded, or a repaired queue that cannot be saved, end start-up: nothing is
// handed over and no tray is built.
TEST_F(SetupTest, UnloadablePreferencesOrAnUnsavableQueueEndStartUp) {
  // One step is swapped and the others stay as in the other tests, so the failure can come only
  // from here. The replacement's text must survive behind the name of the store.
  SetupSteps no_preferences = steps();
  no_preferences.load_preferences = [](const fs::path&) -> Result<std::shared_ptr<BackgroundState>> {
    return Error{"Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat."};
  };
  Status preferences = setup_app(app_, no_preferences);
  ASSERT_FALSE(preferences.ok());
  EXPECT_THAT(preferences.error(), ::testing::HasSubstr("tercihler deposu"));
  EXPECT_THAT(preferences.error(), ::testing::HasSubstr("Geçerli kontrol aralığı seç"));

  SetupSteps no_save = steps();
  no_save.store_queue = [](AppState&) -> Status { return Error{"Geçmiş kaydedilemedi: disk dolu"}; };
  // Uses the same app as the failed start above, which works because that start handed over no
  // state.
  Status save = setup_app(app_, no_save);
  ASSERT_FALSE(save.ok());
  EXPECT_THAT(save.error(), ::testing::HasSubstr("geçmiş deposu"));
  EXPECT_THAT(save.error(), ::testing::HasSubstr("Geçmiş kaydedilemedi: disk dolu"));

  EXPECT_EQ(tray_calls_, 0);
  // Checked once for both starts: had either one handed over its state, it would still be here.
  EXPECT_EQ(app_.try_state(), nullptr);
}

TEST_F(SetupTest, FailuresBeforeAndAtTheTrayEndStartUpWithTheirText) {
  // A data folder that cannot be made: its would-be parent is a plain file.
  fs::create_directories(root_);
  std::ofstream(root_ / "blocker") << "x";
  folders_.data = root_ / "blocker" / "com.kestro.desktop";
  Status blocked = run_setup();
  ASSERT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.error(), ::testing::HasSubstr("blocker"));
  EXPECT_EQ(tray_calls_, 0);
  EXPECT_EQ(app_.try_state(), nullptr);

  folders_.data = root_ / "data";
  // Kept apart from `folders_`, so it has to follow the move by hand; the tray recorder and the
  // last check read the row through it.
  db_path_ = folders_.data / "kestro.sqlite3";
  tray_result_ = Error{"simge yüklenemedi"};
  // The second start uses the same app, so the blocked one must have left it fit for another try.
  Status tray = run_setup();
  ASSERT_FALSE(tray.ok());
  // The tray's text arrives unchanged, while errors from the stores get the store's name and file
  // in front.
  EXPECT_EQ(tray.error(), "simge yüklenemedi");
  // The repaired queue was saved before the tray was tried.
  EXPECT_EQ(stored_payload(db_path_), R"({"jobs":[],"active":false,"cancelRequested":false})");
}

}  // namespace
}  // namespace vantora
