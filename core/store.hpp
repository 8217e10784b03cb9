#pragma once
// The queue's lasting copy: one row of the table `state` in the local SQLite database, holding the whole
// Snapshot as JSON text. Every operation opens its own short-lived connection on the calling thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/records.hpp"
#include "core/stored_queue.hpp"

struct sqlite3;

namespace vantora {

struct AppState;

// An open database connection, closed when it goes out of scope. It must stay on the thread that opened it.
class StoreConnection {
 public:
  explicit StoreConnection(sqlite3* db) noexcept : db_(db) {}
  StoreConnection(StoreConnection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  StoreConnection& operator=(StoreConnection&& other) noexcept;
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;
  ~StoreConnection();

  sqlite3* handle() const { return db_; }
  // The connection's last error text.
  std::string error_text() const;

 private:
  sqlite3* db_ = nullptr;
};

// Opens (and creates) the database file read-write with a 5,000 ms busy timeout and makes sure the table
// `state` exists. Errors: "Geçmiş açılamadı: {e}" when the file cannot be opened, otherwise the database's
// own text.
Result<StoreConnection> open_store(const std::filesystem::path& db_path);

// The stored queue; the empty queue when no row was ever written. A payload the reader refuses gives
// history_read_error of the reader's message; a failed query gives the database's own text.
Result<Snapshot> load_snapshot(StoreConnection& connection);
// The same, with the texts of finished jobs as the row holds them (stored_queue.hpp), for start-up.
Result<StoredQueue> load_stored_queue(StoreConnection& connection);

// "Geçmiş verisi okunamadı: {e}"
std::string history_read_error(std::string_view reader_error);

// Writes the whole queue as row 1. The running program stores its queue through queue_saves.hpp, which
// orders the writes so the stored row is always a queue that existed in memory. Errors: open_store's text
// unchanged, or "Geçmiş kaydedilemedi: {e}".
Status save_snapshot(const AppState& state, const Snapshot& snapshot);
Status save_snapshot(const std::filesystem::path& db_path, const Snapshot& snapshot);
// Writes a queue already turned into its JSON text as row 1; errors as save_snapshot's.
Status write_snapshot_text(const std::filesystem::path& db_path, std::string_view payload);

// Empties the history unless a plan runs. The file is written first and memory changed only after a
// successful write, so both always hold the same history.
Status clear_history(AppState& state);

}  // namespace vantora
