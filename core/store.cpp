/*
 * Moves the queue between memory and a single SQLite row. A save turns the snapshot into JSON
 * text, opens the database, creating the table when it is absent, and upserts row 1; a load steps
 * one SELECT and hands the bytes to read_stored_row. Clearing the history goes through
 * store_and_replace_queue under the queue lock. Failures come back as error values, whose SQLite
 * text is read while the connection is still open.
 */
#include "core/store.hpp"

#include <sqlite3.h>

#include <mutex>

#include "base/path_text.hpp"
#include "core/app_state.hpp"
#include "core/queue_saves.hpp"

namespace vantora {

namespace {

constexpr int busy_timeout_ms = 5000;
// The CHECK limits the table to one row, so the upsert below either inserts id 1 or conflicts with
// it and replaces its payload.
constexpr const char* create_state_table =
    "CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY CHECK (id = 1), payload TEXT NOT NULL);";
constexpr const char* select_payload = "SELECT payload FROM state WHERE id = 1";
constexpr const char* upsert_payload =
    "INSERT INTO state(id, payload) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload";

// sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the out-of-memory
// text.
std::string error_of(sqlite3* db) {
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
}

// A prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return prepared_ == SQLITE_OK && stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepared_ = SQLITE_ERROR;
};

}  // namespace

// Without the self-test, assigning a connection to itself would close the handle it is meant to
// keep.
StoreConnection& StoreConnection::operator=(StoreConnection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

StoreConnection::~StoreConnection() { sqlite3_close_v2(db_); }

std::string StoreConnection::error_text() const { return error_of(db_); }

Result<StoreConnection> open_store(const std::filesystem::path& db_path) {
  sqlite3* raw = nullptr;
  // NOMUTEX drops SQLite's per-connection locking, so two threads must not use one connection at
  // the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int opened = sqlite3_open_v2(path_text(db_path).c_str(), &raw, flags, nullptr);
  // SQLite hands back a handle even when opening failed; the wrapper closes it either way.
  StoreConnection connection(raw);
  if (opened != SQLITE_OK) {
    std::string cause = error_of(raw);
    // The low byte is the primary code: an extended code such as 526 (14 + 2 * 256) still counts
    // as SQLITE_CANTOPEN, 14.
    if ((opened & 0xFF) == SQLITE_CANTOPEN) cause += ": " + path_text(db_path);
    return Error{"Geçmiş açılamadı: " + cause};
  }
  sqlite3_extended_result_codes(raw, 1);
  // Set before the CREATE, so that even this first statement waits for another connection's lock
  // instead of failing at once.
  if (sqlite3_busy_timeout(raw, busy_timeout_ms) != SQLITE_OK) return Error{error_of(raw)};
  if (sqlite3_exec(raw, create_state_table, nullptr, nullptr, nullptr) != SQLITE_OK) return Error{error_of(raw)};
  return connection;
}

std::string history_read_error(std::string_view reader_error) {
  return "Geçmiş verisi okunamadı: " + std::string(reader_error);
}

Result<Snapshot> load_snapshot(StoreConnection& connection) {
  Result<StoredQueue> stored = load_stored_queue(connection);
  if (!stored.ok()) return Error{stored.error()};
  return std::move(stored.value().snapshot);
}

Result<StoredQueue> load_stored_queue(StoreConnection& connection) {
  sqlite3* db = connection.handle();
  Statement query(db, select_payload);
  if (!query.ok()) return Error{error_of(db)};
  const int stepped = sqlite3_step(query.get());
  if (stepped == SQLITE_DONE) return StoredQueue{};
  if (stepped != SQLITE_ROW) return Error{error_of(db)};

  const unsigned char* text = sqlite3_column_text(query.get(), 0);
  // A null pointer means either an SQL NULL or a failed allocation; the connection's error code
  // tells them apart.
  if (text == nullptr) {
    if (sqlite3_errcode(db) == SQLITE_NOMEM) return Error{error_of(db)};
    return Error{"column payload holds NULL, expected text"};
  }
  // The view points into memory owned by the statement, so the parsing below has to finish before
  // `query` is stepped again or finalised.
  const std::string_view payload(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(query.get(), 0)));
  Result<StoredQueue> stored = read_stored_row(payload);
  if (!stored.ok()) return Error{history_read_error(stored.error())};
  return stored;
}

Status save_snapshot(const std::filesystem::path& db_path, const Snapshot& snapshot) {
  const Result<std::string> payload = serialize_snapshot(snapshot);
  if (!payload.ok()) return Error{payload.error()};
  return write_snapshot_text(db_path, *payload);
}

Status write_snapshot_text(const std::filesystem::path& db_path, std::string_view payload) {
  Result<StoreConnection> opened = open_store(db_path);
  if (!opened.ok()) return Error{opened.error()};
  // Declared before the statement, so it is destroyed after the statement has been finalised.
  const StoreConnection connection = std::move(opened).value();
  sqlite3* db = connection.handle();

  Statement upsert(db, upsert_payload);
  if (!upsert.ok()) return Error{"Geçmiş kaydedilemedi: " + error_of(db)};
  // SQLITE_STATIC makes SQLite read the caller's bytes without a copy; they must stay unchanged
  // until the step is done.
  if (sqlite3_bind_text64(upsert.get(), 1, payload.data(), payload.size(), SQLITE_STATIC, SQLITE_UTF8) !=
      SQLITE_OK) {
    return Error{"Geçmiş kaydedilemedi: " + error_of(db)};
  }
  if (sqlite3_step(upsert.get()) != SQLITE_DONE) return Error{"Geçmiş kaydedilemedi: " + error_of(db)};
  return {};
}

Status save_snapshot(const AppState& state, const Snapshot& snapshot) {
  return save_snapshot(state.db_path, snapshot);
}

Status clear_history(AppState& state) {
  // Held across both the test and the replacement, so code that sets `active` under this mutex
  // cannot start a plan in between.
  std::lock_guard<std::mutex> lock(state.queue_mutex);
  if (state.queue.active) return Error{"Aktif kurulum sırasında geçmiş temizlenemez."};
  return store_and_replace_queue(state, Snapshot{});
}

}  // namespace vantora
