/*
 * Tests the text form of the settings, the keys that mark announced updates, and the storage of
 * both in a SQLite preferences table. Parsing and serialising are tested on strings alone;
 * load_preferences then turns the "background" and "notified" rows into a BackgroundState, and
 * set_background_settings validates, stores and only then changes that state. Helpers plant and
 * read rows over their own SQLite connections, so the stored text is checked apart from the code
 * that wrote it. The range of the interval is checked on loading and applying, not on parsing, so
 * 2 hours can be parsed but is refused later.
 */
#include "core/preferences.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_system.hpp"

namespace vantora {
namespace {

using ::testing::HasSubstr;

// A fresh folder per test, so parallel runs never share a database.
class TempFolder {
 public:
  // Must run inside a test, because current_test_info() is null elsewhere. Only one folder may
  // live at a time within a test: a second would get the same path and empty it. Loops meet this
  // by destroying the folder at the end of each pass.
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      // Parameterised test names contain slashes, which would otherwise turn into nested folders.
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::path(::testing::TempDir()) / ("vantora-prefs-" + std::to_string(test_support::process_id()) + "-" + name);
    // Process ids are reused, so a folder left by an earlier run may have the same name. Without
    // this, a test that expects a new database could find an old one.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Takes several statements separated by semicolons; rows they return are dropped. A fatal
// assertion in here ends only this function, and the calling test carries on.
void execute(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(test_support::utf8(db_path).c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message is copied and freed, and the connection closed, before the assertion, because a
  // failed ASSERT returns at once.
  std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Creates the table itself, so a row can be in place before load_preferences first opens the
// database. INSERT OR REPLACE overwrites a row with the same key, which lets a test change a value
// stored earlier. Key and value are bound, so JSON quotes need no SQL escaping.
void store_row(const std::filesystem::path& db_path, const std::string& key, const std::string& value) {
  execute(db_path, "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(test_support::utf8(db_path).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO preferences(key,value) VALUES (?1,?2)", -1, &statement, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Gives nullopt for a database that cannot be opened, a missing table and a missing row alike, so
// nullopt alone does not prove that the table exists. Opening read-only also keeps this check from
// creating a missing file.
std::optional<std::string> stored_row(const std::filesystem::path& db_path, const std::string& key) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(test_support::utf8(db_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails, and it must be closed all the same.
    sqlite3_close(db);
    return std::nullopt;
  }
  std::optional<std::string> value;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      // Copied into the string now, because the column text is freed when the statement is
      // finalised.
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
  }
  // Finalising a null statement does nothing, so this line also serves a failed prepare.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Arguments follow the JSON member order: keepRunning, autoCheck, notifications, intervalHours.
Settings make(bool keep, bool autocheck, bool notify, std::uint64_t hours) {
  return Settings{keep, autocheck, notify, hours};
}

// ---- JSON forms -------------------------------------------------------------------------------------

TEST(SettingsJson, WritesFourMembersInOrder) {
  // Comparing the whole text fixes the member order and the lack of spaces, and with them the
  // defaults: three flags on and 6 hours.
  EXPECT_EQ(serialize_settings(Settings{}),
            R"({"keepRunning":true,"autoCheck":true,"notifications":true,"intervalHours":6})");
  EXPECT_EQ(serialize_settings(make(false, true, false, 24)),
            R"({"keepRunning":false,"autoCheck":true,"notifications":false,"intervalHours":24})");
}

// Objects are read by name and arrays by position, and whatever is missing takes its default:
// "[false]" turns off keepRunning and leaves the interval at 6. An unknown member is skipped, but
// a repeated known one is an error, and so is a fifth array element.
TEST(SettingsJson, ReadsObjectsAndArraysWithDefaults) {
  struct Case {
    std::string text;
    std::optional<Settings> expected;  // no value: an error
    // Matched as a substring of the error; left empty where a value is expected.
    std::string error_part;
  };
  // The interval must be written as an unsigned integer, so 6.0 and "6" are refused although 6 is
  // valid. Whitespace around the value is accepted, other trailing text is not.
  const std::vector<Case> cases{
      {"{}", Settings{}, ""},
      {R"({"intervalHours":12})", make(true, true, true, 12), ""},
      {R"({"notifications":false,"foo":[1,2]})", make(true, true, false, 6), ""},
      {R"({"intervalHours":2})", make(true, true, true, 2), ""},  // the value is checked elsewhere
      {"[false]", make(false, true, true, 6), ""},
      {"[]", Settings{}, ""},
      {"[true,false,false,24]", make(true, false, false, 24), ""},
      {" \n{\"autoCheck\":false}\t ", make(true, false, true, 6), ""},
      {"[true,true,true,6,1]", std::nullopt, "invalid length 5"},
      {R"({"intervalHours":6.0})", std::nullopt, "expected u64"},
      {R"({"intervalHours":-1})", std::nullopt, "expected u64"},
      {R"({"intervalHours":null})", std::nullopt, "invalid type: null"},
      {R"({"intervalHours":"6"})", std::nullopt, "expected u64"},
      {R"({"keepRunning":1})", std::nullopt, "expected a boolean"},
      {"[1]", std::nullopt, "boolean"},
      {R"("x")", std::nullopt, "struct Settings"},
      {"5", std::nullopt, "struct Settings"},
      {"null", std::nullopt, "struct Settings"},
      {R"({"autoCheck":true,"autoCheck":false})", std::nullopt, "duplicate field `autoCheck`"},
      {R"({"keepRunning":true} x)", std::nullopt, "line 1 column"},
      {"", std::nullopt, "line 1 column"},
  };
  for (const Case& c : cases) {
    Result<Settings> read = parse_settings(c.text);
    if (c.expected) {
      ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_THAT(read.error(), HasSubstr(c.error_part)) << c.text;
    }
  }
}

TEST(SettingsJson, LargeIntervalIsReadWhole) {
  // A value beyond 32 bits must not wrap into a valid interval.
  Result<Settings> read = parse_settings(R"({"intervalHours":4294967302})");
  ASSERT_TRUE(read.ok());
  // 4294967302 is 2^32 + 6, so cutting it to 32 bits would give 6, a valid interval.
  EXPECT_EQ(read->intervalHours, 4294967302u);
  EXPECT_FALSE(is_valid_interval(read->intervalHours));
}

TEST(UpdateKeys, FilterKeepsUnannouncedInOrderComparingBytes) {
  std::vector<UpdateRecord> records{{"git", "2.44.0", "2.45.1", "Git.Git"},
                                    {"node", "20.11.1", "20.12.2", "OpenJS.NodeJS.LTS"},
                                    {"python", "3.12.1", "3.12.4", "Python.Python.3.12"}};
  // The key joins package id and new version, not the tool id. A later version therefore has a new
  // key: having announced Python 3.12.3 does not hide 3.12.4 below.
  EXPECT_EQ(update_key(records[0]), "Git.Git@2.45.1");
  EXPECT_EQ(new_update_filter(records, {}), records);
  EXPECT_EQ(new_update_filter(records, {"Git.Git@2.45.1", "Python.Python.3.12@3.12.3"}),
            (std::vector<UpdateRecord>{records[1], records[2]}));
  // Neither other letter case nor a trailing space matches the key, so all three records remain.
  EXPECT_EQ(new_update_filter(records, {"git.git@2.45.1", "Git.Git@2.45.1 "}), records);
}

// ---- stored preferences -----------------------------------------------------------------------------

TEST(LoadPreferences, NewDatabaseGivesDefaultsAndCreatesTheTable) {
  TempFolder folder;
  auto db_path = folder.path() / "kestro.sqlite3";
  Result<std::shared_ptr<BackgroundState>> loaded = load_preferences(db_path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  BackgroundState& background = **loaded;
  EXPECT_EQ(background.settings, Settings{});
  EXPECT_TRUE(background.notified.empty());
  EXPECT_EQ(background.update_status, UpdateStatus{});
  EXPECT_FALSE(background.check_requested);
  // The table exists and is empty.
  EXPECT_EQ(stored_row(db_path, "background"), std::nullopt);
  // stored_row gives nullopt for a missing table too, so these queries are what prove that both
  // tables exist: a missing one fails with an SQL error.
  execute(db_path, "SELECT count(*) FROM preferences; SELECT count(*) FROM state;");
}

// The two rows are read independently, and a missing one leaves its default. Repeated keys
// collapse in the set, so ["a@1","a@1","b@2"] loads as two keys.
TEST(LoadPreferences, ReadsStoredRows) {
  struct Case {
    std::string background;  // empty: no row
    std::string notified;
    Settings settings;
    std::set<std::string> keys;
  };
  const std::vector<Case> cases{
      {R"({"intervalHours":12})", "", make(true, true, true, 12), {}},
      {"{}", "", Settings{}, {}},
      {"[false]", "", make(false, true, true, 6), {}},
      {" [true,false,false,24] \n", R"(["a@1","a@1","b@2"])", make(true, false, false, 24), {"a@1", "b@2"}},
      {"", "[]", Settings{}, {}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    auto db_path = folder.path() / "kestro.sqlite3";
    if (!c.background.empty()) store_row(db_path, "background", c.background);
    if (!c.notified.empty()) store_row(db_path, "notified", c.notified);
    // A row under another key must not disturb loading, even when its value is not JSON.
    store_row(db_path, "window", "not json at all");
    Result<std::shared_ptr<BackgroundState>> loaded = load_preferences(db_path);
    ASSERT_TRUE(loaded.ok()) << c.background << ": " << loaded.error();
    EXPECT_EQ((*loaded)->settings, c.settings) << c.background;
    EXPECT_EQ((*loaded)->notified, c.keys) << c.notified;
  }
}

// One bad row fails the whole load instead of falling back to defaults. Loading also adds the
// range check that parsing leaves out: {"intervalHours":2} parses, but is refused here with the
// same message that set_background_settings gives.
TEST(LoadPreferences, RefusesBadStoredRows) {
  const std::string interval_text = "Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.";
  struct Case {
    std::string key;
    std::string value;
    std::string error_part;
  };
  const std::vector<Case> cases{
      {"background", R"({"intervalHours":2})", interval_text},
      {"background", R"({"intervalHours":0})", interval_text},
      {"background", "[true,true,true,48]", interval_text},
      {"background", R"({"intervalHours":6} {})", "line 1 column"},
      {"background", R"({"autoCheck":true,"autoCheck":false})", "duplicate field"},
      {"background", R"("x")", "struct Settings"},
      {"notified", R"({"a":1})", "invalid type"},
      {"notified", R"(["a@1",2])", "invalid type"},
      {"notified", "[", "line 1 column"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    auto db_path = folder.path() / "kestro.sqlite3";
    store_row(db_path, c.key, c.value);
    Result<std::shared_ptr<BackgroundState>> loaded = load_preferences(db_path);
    ASSERT_FALSE(loaded.ok()) << c.value;
    // The interval message is fixed and compared whole; parser errors carry further detail, so
    // only a part is matched.
    if (c.error_part == interval_text) {
      EXPECT_EQ(loaded.error(), interval_text);
    } else {
      EXPECT_THAT(loaded.error(), HasSubstr(c.error_part)) << c.value;
    }
  }
}

TEST(LoadPreferences, UnopenableDatabaseIsAnError) {
  TempFolder folder;
  // SQLite creates a missing file but not a missing parent folder, so opening fails.
  EXPECT_FALSE(load_preferences(folder.path() / "missing" / "kestro.sqlite3").ok());
}

TEST(NotifiedKeys, SavedSetReadsBackAndDuplicatesCollapse) {
  TempFolder folder;
  auto db_path = folder.path() / "kestro.sqlite3";
  // A quote, a backslash and non-ASCII letters must come through JSON escaping and the database
  // unchanged.
  std::set<std::string> keys{"Quote\"Pkg@1.0", "Back\\slash@2", "Ağaç.Paket@3.1"};
  ASSERT_TRUE(save_notified_keys(db_path, keys).ok());
  Result<std::shared_ptr<BackgroundState>> loaded = load_preferences(db_path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ((*loaded)->notified, keys);

  // The repeat is planted in the row directly, because a std::set could not hold it. Loading drops
  // it, so the next save writes the key once.
  store_row(db_path, "notified", R"(["a@1","a@1"])");
  loaded = load_preferences(db_path);
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(save_notified_keys(db_path, (*loaded)->notified).ok());
  EXPECT_EQ(stored_row(db_path, "notified"), R"(["a@1"])");

  // An empty set is stored as an empty array and replaces the old row, so earlier keys do not come
  // back on the next load.
  ASSERT_TRUE(save_notified_keys(db_path, {}).ok());
  EXPECT_EQ(stored_row(db_path, "notified"), "[]");
}

// ---- set_background_settings ------------------------------------------------------------------------

struct SettingsFixture {
  // Declared before state, so the folder exists first and is removed last.
  TempFolder folder;
  AppState state;
  // Only the path is set and no database is created, so a test can take a missing file as proof
  // that nothing was opened.
  SettingsFixture() {
    state.db_path = folder.path() / "kestro.sqlite3";
    state.background_state = std::make_shared<BackgroundState>();
  }
  BackgroundState& background() { return *state.background_state; }
};

// Validation must come before the database is opened and before memory changes. Zero has no
// special meaning such as "off"; it is refused like 2 and 48.
TEST(SetBackgroundSettings, InvalidIntervalTouchesNothing) {
  for (std::uint64_t hours : {0u, 2u, 48u}) {
    SettingsFixture f;
    Result<Settings> applied = set_background_settings(f.state, make(false, true, true, hours));
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), "Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.");
    EXPECT_FALSE(std::filesystem::exists(f.state.db_path)) << "the database was opened";
    EXPECT_EQ(f.background().settings, Settings{});
    EXPECT_EQ(f.background().settings_generation, 0u);
  }
}

// Only the change from off to on requests a check. The generation goes up by one on each
// successful call, even where autoCheck stays as it was.
TEST(SetBackgroundSettings, StoresThenAppliesAndRequestsACheckOnlyWhenAutoCheckTurnsOn) {
  struct Case {
    bool old_auto;
    bool new_auto;
    bool requested;
  };
  for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, false},
                        Case{false, false, false}}) {
    SettingsFixture f;
    f.background().settings.autoCheck = c.old_auto;
    Settings wanted = make(false, c.new_auto, true, 12);
    Result<Settings> applied = set_background_settings(f.state, wanted);
    ASSERT_TRUE(applied.ok()) << applied.error();
    EXPECT_EQ(*applied, wanted);
    EXPECT_EQ(get_background_settings(f.state), wanted);
    EXPECT_EQ(stored_row(f.state.db_path, "background"), serialize_settings(wanted));
    EXPECT_EQ(f.background().check_requested, c.requested) << c.old_auto << "->" << c.new_auto;
    EXPECT_EQ(f.background().settings_generation, 1u);
  }
}

// The request turns autoCheck from off to on, the change that would request a check, and moves the
// interval from 6 to 1. If memory were changed before the store succeeded, each expectation below
// would fail.
TEST(SetBackgroundSettings, StoreFailureLeavesMemoryAndSchedulerAlone) {
  SettingsFixture f;
  f.state.db_path = f.folder.path() / "missing" / "kestro.sqlite3";
  f.background().settings.autoCheck = false;
  Result<Settings> applied = set_background_settings(f.state, make(true, true, true, 1));
  ASSERT_FALSE(applied.ok());
  EXPECT_FALSE(f.background().settings.autoCheck);
  EXPECT_EQ(f.background().settings.intervalHours, 6u);
  EXPECT_FALSE(f.background().check_requested);
  EXPECT_EQ(f.background().settings_generation, 0u);
}

// The missing members are filled with defaults during parsing, so the setter receives, returns and
// stores a complete value.
TEST(SetBackgroundSettings, DefaultsFilledFromArgumentAreEchoedAndReloaded) {
  SettingsFixture f;
  Result<Settings> argument = parse_settings(R"({"keepRunning":false,"intervalHours":3})");
  ASSERT_TRUE(argument.ok());
  Result<Settings> applied = set_background_settings(f.state, *argument);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(serialize_settings(*applied),
            R"({"keepRunning":false,"autoCheck":true,"notifications":true,"intervalHours":3})");
  Result<std::shared_ptr<BackgroundState>> reloaded = load_preferences(f.state.db_path);
  ASSERT_TRUE(reloaded.ok());
  EXPECT_EQ((*reloaded)->settings, *applied);
}

}  // namespace
}  // namespace vantora
