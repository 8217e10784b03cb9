/*
 * Keeps the background settings and the set of announced updates in a two-column SQLite table,
 * with JSON as the value. load_preferences reads both rows into a new BackgroundState at once;
 * later changes go through write_preference, which opens the store anew for each write.
 * set_background_settings writes the database first, then the shared state, and finally wakes the
 * scheduler. The settings and the scheduler's flags have separate mutexes, which are not held
 * together here.
 */
#include "core/preferences.hpp"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <optional>
#include <vector>

#include "core/store.hpp"


namespace vantora {
namespace {

constexpr std::string_view create_preferences_sql =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);";
constexpr std::string_view upsert_preference_sql =
    "INSERT INTO preferences(key,value) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";

// No field is required, so settings text may omit keys. The names must match those written by
// serialize_settings, or stored values would not be read back.
const json_read::RecordShape<Settings>& settings_shape() {
  using json_read::Field;
  using json_read::Node;
  static const json_read::RecordShape<Settings> shape{
      expecting_settings,
      "struct Settings with 4 elements",
      0,
      {
          Field<Settings>{"keepRunning", false, [](const Node& n, Settings& s) { return json_read::read_bool(n, s.keepRunning); }},
          Field<Settings>{"autoCheck", false, [](const Node& n, Settings& s) { return json_read::read_bool(n, s.autoCheck); }},
          Field<Settings>{"notifications", false,
                          [](const Node& n, Settings& s) { return json_read::read_bool(n, s.notifications); }},
          Field<Settings>{"intervalHours", false,
                          [](const Node& n, Settings& s) { return json_read::read_u64(n, s.intervalHours); }},
      }};
  return shape;
}

// A prepared statement that is finalised on every path.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  // Finalising a null handle does nothing, so a failed prepare needs no special case. Declare a
  // Statement after its connection: it is then destroyed first, while the connection is still
  // open.
  ~Statement() { sqlite3_finalize(handle); }
};

std::string database_error(sqlite3* db) { return sqlite3_errmsg(db); }

// Harmless to repeat, since the table is created only if absent. Both loading and writing call it,
// so neither depends on the other having run.
Status create_preferences_table(sqlite3* db) {
  char* message = nullptr;
  if (sqlite3_exec(db, std::string(create_preferences_sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is copied before it is released, and SQLite's own allocator must free it.
    std::string text = message ? message : database_error(db);
    sqlite3_free(message);
    return Error{text};
  }
  return {};
}

Status write_preference(const std::filesystem::path& db_path, std::string_view key, std::string_view value) {
  Result<StoreConnection> store = open_store(db_path);
  if (!store) return Error{store.error()};
  sqlite3* db = store->handle();
  if (Status created = create_preferences_table(db); !created) return created;
  Statement statement;
  // The chain stops at the first call that fails, so database_error describes that call. An insert
  // returns no rows, hence SQLITE_DONE is the success code. Writing the same key twice leaves one
  // row with the later value.
  if (sqlite3_prepare_v2(db, upsert_preference_sql.data(), static_cast<int>(upsert_preference_sql.size()),
                         &statement.handle, nullptr) != SQLITE_OK ||
      sqlite3_bind_text(statement.handle, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) !=
          SQLITE_OK ||
      sqlite3_bind_text(statement.handle, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
          SQLITE_OK ||
      sqlite3_step(statement.handle) != SQLITE_DONE) {
    return Error{database_error(db)};
  }
  return {};
}

// Going through a set drops repeated keys and makes the membership test in new_update_filter a
// plain lookup.
Result<std::set<std::string>> parse_notified(std::string_view text) {
  Result<std::vector<std::string>> keys = json_read::read_text<std::vector<std::string>>(text, json_read::read_string_list);
  if (!keys) return Error{keys.error()};
  return std::set<std::string>(keys->begin(), keys->end());
}

std::optional<std::string> column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return std::nullopt;
  // The byte count is asked for after the text, as SQLite advises, and it keeps text with embedded
  // zero bytes whole.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

std::string serialize_settings(const Settings& settings) {
  nlohmann::ordered_json object;
  object["keepRunning"] = settings.keepRunning;
  object["autoCheck"] = settings.autoCheck;
  object["notifications"] = settings.notifications;
  object["intervalHours"] = settings.intervalHours;
  return object.dump();
}

json_read::ReadStatus read_settings(const json_read::Node& node, Settings& out) {
  return json_read::read_record(node, settings_shape(), out);
}

Result<Settings> parse_settings(std::string_view json_text) {
  return json_read::read_text<Settings>(json_text, read_settings);
}

// parse_settings does not apply this rule, so loading and changing settings both check it. For
// example, 6 passes, while 0 and 2 are refused.
bool is_valid_interval(std::uint64_t hours) {
  return hours == 1 || hours == 3 || hours == 6 || hours == 12 || hours == 24;
}

// The version is part of the key, so a package announced at 1.2 counts as new again at 1.3.
std::string update_key(const UpdateRecord& record) { return record.packageId + "@" + record.availableVersion; }

// Leaves `announced` untouched and keeps the input order; recording what was shown is up to the
// caller. Two records with the same key both pass if that key is not yet announced.
std::vector<UpdateRecord> new_update_filter(const std::vector<UpdateRecord>& records,
                                            const std::set<std::string>& announced) {
  std::vector<UpdateRecord> fresh;
  for (const UpdateRecord& record : records) {
    if (!announced.contains(update_key(record))) fresh.push_back(record);
  }
  return fresh;
}

// A missing row leaves the default settings or an empty set, so a new database loads normally. A
// row that cannot be parsed fails the whole load, and rows with other keys are ignored.
Result<std::shared_ptr<BackgroundState>> load_preferences(const std::filesystem::path& db_path) {
  Result<StoreConnection> store = open_store(db_path);
  if (!store) return Error{store.error()};
  sqlite3* db = store->handle();
  if (Status created = create_preferences_table(db); !created) return Error{created.error()};

  Settings settings;
  std::set<std::string> notified;
  Statement statement;
  constexpr std::string_view select_sql = "SELECT key, value FROM preferences";
  if (sqlite3_prepare_v2(db, select_sql.data(), static_cast<int>(select_sql.size()), &statement.handle,
                         nullptr) != SQLITE_OK) {
    return Error{database_error(db)};
  }
  for (;;) {
    int step = sqlite3_step(statement.handle);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) return Error{database_error(db)};
    std::optional<std::string> key = column_text(statement.handle, 0);
    std::optional<std::string> value = column_text(statement.handle, 1);
    if (!key || !value) return Error{database_error(db)};
    if (*key == "background") {
      Result<Settings> stored = parse_settings(*value);
      if (!stored) return Error{stored.error()};
      settings = *stored;
    } else if (*key == "notified") {
      Result<std::set<std::string>> stored = parse_notified(*value);
      if (!stored) return Error{stored.error()};
      notified = std::move(*stored);
    }
  }
  // Checked after the loop so that it covers stored values and defaults alike.
  if (!is_valid_interval(settings.intervalHours)) return Error{std::string(invalid_interval_text)};

  auto background = std::make_shared<BackgroundState>();
  background->settings = settings;
  background->notified = std::move(notified);
  return background;
}

Status save_notified_keys(const std::filesystem::path& db_path, const std::set<std::string>& keys) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const std::string& key : keys) array.push_back(key);
  // The replace handler writes invalid UTF-8 as the replacement character; the default handler
  // would throw.
  return write_preference(db_path, "notified", array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Result<Settings> set_background_settings(AppState& state, const Settings& settings) {
  if (!is_valid_interval(settings.intervalHours)) return Error{std::string(invalid_interval_text)};
  // Written before the shared state changes, so after a failed write the program keeps running
  // with its previous settings.
  if (Status written = write_preference(state.db_path, "background", serialize_settings(settings)); !written) {
    return Error{written.error()};
  }
  BackgroundState& background = *state.background_state;
  bool was_auto = false;
  {
    std::lock_guard lock(background.settings_mutex);
    // The old value is read in the same hold of the lock that replaces it, so no other change can
    // slip in between.
    was_auto = background.settings.autoCheck;
    background.settings = settings;
  }
  {
    // The counter moves under the scheduler's own mutex, so a change made while it is busy is seen
    // before its next wait instead of being lost with a notify nobody waited for.
    std::lock_guard lock(background.check_requested_mutex);
    // Only switching from off to on asks for a check. Saving other settings while autoCheck is
    // already on still raises the generation, but requests nothing.
    if (!was_auto && settings.autoCheck) background.check_requested = true;
    ++background.settings_generation;
  }
  // Called after the mutex is released, so the woken thread does not have to wait for this one to
  // let go of it.
  background.wake.notify_one();
  return settings;
}

// Returns a copy made under the lock, so a caller does not see a half-written change.
Settings get_background_settings(AppState& state) {
  std::lock_guard lock(state.background_state->settings_mutex);
  return state.background_state->settings;
}

}  // namespace vantora
